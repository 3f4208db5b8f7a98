/* Preloaded into the program by the hostile-page scenario: appends the script named by
 * BRELMORA_TEST_PAGE_SCRIPT to every document-start script the program installs, so that a
 * script of the scenario's own runs in the program's real pages, beside the real bridge. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void* (*user_script_new_fn)(const char*, int, int, const char* const*,
                                    const char* const*);

static char* read_all(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  if (text != NULL && fread(text, 1, (size_t)size, f) != (size_t)size) {
    free(text);
    text = NULL;
  }
  if (text != NULL) text[size] = '\0';
  fclose(f);
  return text;
}

void* webkit_user_script_new(const char* source, int frames, int time,
                             const char* const* allow, const char* const* block) {
  static user_script_new_fn real = NULL;
  if (real == NULL) real = (user_script_new_fn)dlsym(RTLD_NEXT, "webkit_user_script_new");
  const char* path = getenv("BRELMORA_TEST_PAGE_SCRIPT");
  char* extra = path != NULL ? read_all(path) : NULL;
  if (extra == NULL) return real(source, frames, time, allow, block);
  const size_t a = strlen(source), b = strlen(extra);
  char* joined = malloc(a + b + 2);
  memcpy(joined, source, a);
  joined[a] = '\n';
  memcpy(joined + a + 1, extra, b + 1);
  void* script = real(joined, frames, time, allow, block);
  free(joined);
  free(extra);
  return script;
}
