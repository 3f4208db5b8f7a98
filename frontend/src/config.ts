const DEFAULT_ACCOUNT_SERVICE_BASE = "http://127.0.0.1:8787";

function accountServiceBase(configured: string | undefined): string {
  const base = configured?.trim() || DEFAULT_ACCOUNT_SERVICE_BASE;
  return base.replace(/\/+$/, "");
}

/** Origin of the account web service, without a trailing slash. */
export const ACCOUNT_SERVICE_BASE = accountServiceBase(
  import.meta.env.VITE_ACCOUNT_SERVICE_BASE,
);
