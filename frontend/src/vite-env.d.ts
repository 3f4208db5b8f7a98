/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Origin of the account service, set by the build (CMake cache variable BRELMORA_ACCOUNT_SERVICE_BASE). */
  readonly VITE_ACCOUNT_SERVICE_BASE?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
