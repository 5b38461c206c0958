// What the browser tools share that needs no browser driver: their arguments and their checks.

// The value after --NAME on the command line, or `fallback`.
export const arg = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : fallback;
};

// A check prints one line; `failures` counts the ones that failed.
export let failures = 0;
export const check = (ok, what) => {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures++;
};
