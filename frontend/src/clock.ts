/** The pages' one source of time: epoch milliseconds from the wall clock. */
export function now(): number {
  return Date.now();
}
