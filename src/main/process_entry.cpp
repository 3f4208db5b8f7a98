#include "main/run_application.hpp"

int main() { brelmora::run_application(); }
