// Shared by the browser test and the browser figures: the development back end serving the
// page, and the machine's Chromium as a phone (390x844 CSS pixels at 3x, touch).
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
             'Chrome/124.0.0.0 Mobile Safari/537.36',
};

// Starts zelkora-backend on a free loopback port serving `pageDir`; resolves to {url, stop}.
export function startBackend(binary, catalog, pageDir) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ['--port', '0', '--catalog', catalog, '--serve', pageDir],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const timer = setTimeout(() => { child.kill(); reject(new Error('the back end did not start: ' + out)); }, 10000);
    const take = (chunk) => {
      out += chunk;
      const m = out.match(/listening on (http:\/\/\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], stop: () => child.kill() });
      }
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the back end exited (${code}): ${out}`)); });
  });
}

export function findChromium() {
  if (process.env.CHROMIUM && existsSync(process.env.CHROMIUM)) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      const path = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (path) return path;
    } catch { /* not on PATH */ }
  }
  return null;
}

// Headless, WebGL 2 on the CPU (SwiftShader), and none of the browser's own network traffic.
const LAUNCH_ARGS = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
                     '--disable-quic', '--autoplay-policy=no-user-gesture-required'];

function chromiumPath() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH (set CHROMIUM)');
  return executablePath;
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: LAUNCH_ARGS });
}

// A phone's browser with a profile kept in `profileDir` (not a private window, so the page
// can be installed), as one context with PHONE's screen.
export async function launchPhoneProfile(profileDir) {
  return chromium.launchPersistentContext(profileDir, { executablePath: chromiumPath(), headless: true,
                                                        args: LAUNCH_ARGS, ...PHONE });
}

// Collects the page's console; waitFor(re, ms) resolves to the first line (old or new) matching.
export function consoleOf(page) {
  const lines = [];
  const waiters = [];
  const push = (text) => {
    lines.push(text);
    for (const w of [...waiters]) if (w.re.test(text)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(text); }
  };
  page.on('console', (m) => push(m.text()));
  page.on('pageerror', (e) => push('pageerror: ' + e.message));
  return {
    lines,
    mark() { return lines.length; },
    waitFor(re, ms, from = 0) {
      const seen = lines.slice(from).find((l) => re.test(l));
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const w = { re, resolve };
        waiters.push(w);
        setTimeout(() => {
          const i = waiters.indexOf(w);
          if (i >= 0) { waiters.splice(i, 1); reject(new Error(`no console line like ${re} in ${ms / 1000} s`)); }
        }, ms);
      });
    },
  };
}

// Polls a page function until it returns a truthy value.
export async function until(page, fn, arg, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(fn, arg).catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// In the page: the game's active scene, and the CSS position of an interface object.
export const activeScene = () => (typeof Module !== 'undefined' && Module.calledRun && Module._zelk_active_scene)
  ? Module.UTF8ToString(Module._zelk_active_scene()) : '';
export const timeScale = () => (typeof Module !== 'undefined' && Module.calledRun) ? Module._zelk_time_scale() : 1;
// centerOf: while the object is shown; reachableCenterOf: only while a tap there would land on
// it (no fade or dialog over it).
export const centerOf = (path) => {
  if (typeof Module === 'undefined' || !Module.calledRun) return null;
  const xy = Module._malloc(8);
  const ok = Module.ccall('zelk_center_of', 'number', ['string', 'number'], [path, xy]);
  const out = ok ? { x: Module.HEAPF32[xy >> 2], y: Module.HEAPF32[(xy >> 2) + 1] } : null;
  Module._free(xy);
  return out;
};
// Each is sent into the page whole, so it names its hook itself.
export const reachableCenterOf = (path) => {
  if (typeof Module === 'undefined' || !Module.calledRun) return null;
  const xy = Module._malloc(8);
  const ok = Module.ccall('zelk_reachable_center_of', 'number', ['string', 'number'], [path, xy]);
  const out = ok ? { x: Module.HEAPF32[xy >> 2], y: Module.HEAPF32[(xy >> 2) + 1] } : null;
  Module._free(xy);
  return out;
};
// The world position of the first of these objects that is shown (the rider in play).
export const positionOfFirst = (paths) => {
  if (typeof Module === 'undefined' || !Module.calledRun) return null;
  const xyz = Module._malloc(12);
  let out = null;
  for (const path of paths) {
    if (Module.ccall('zelk_position_of', 'number', ['string', 'number'], [path, xyz])) {
      out = { x: Module.HEAPF32[xyz >> 2], y: Module.HEAPF32[(xyz >> 2) + 1], z: Module.HEAPF32[(xyz >> 2) + 2] };
      break;
    }
  }
  Module._free(xyz);
  return out;
};
export const textOf = (path) => (typeof Module !== 'undefined' && Module.calledRun)
  ? Module.ccall('zelk_text_of', 'string', ['string'], [path]) : '';

// The whole production back end as ./run server starts it (server/stack/start.sh) in a folder of
// its own; resolves to {url, dir, stop}, or to {skipped: why} where its services are not
// installed. Throws when it does not start.
export function startStack(stackDir, buildDir, env = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'zelk-stack-'));
  const stop = () => {
    spawnSync(join(stackDir, 'stop.sh'), [dir]);
    rmSync(dir, { recursive: true, force: true });
  };
  const started = spawnSync(join(stackDir, 'start.sh'), [buildDir, dir], { encoding: 'utf8', env: { ...process.env, ...env } });
  if (started.status !== 0) {
    stop();
    if (started.status === 3) return { skipped: (started.stderr || '').trim().split('\n').pop() };
    throw new Error(`the back end did not start: ${started.stderr}`);
  }
  return { url: started.stdout.trim().split('\n').pop(), dir, stop };
}
