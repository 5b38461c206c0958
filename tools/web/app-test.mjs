// The browser build as a phone app, in headless Chromium (390x844, 3x, touch, a kept profile):
// installable, started and played with the network cut, updated whole at the next start, a
// broken update ignored, the screen kept on while riding.
//   node app-test.mjs --backend BIN --catalog DIR --page DIR --out DIR
// The build's folder is copied, so the test can serve later versions of it. Prints the
// figures: a warm start to an interactive menu online and offline, the bytes a second start
// fetches. Exit 0: passed; 77: skipped because the browser cannot start; 1: failed.
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBackend, launchPhoneProfile, consoleOf, until, activeScene, centerOf, reachableCenterOf } from './harness.mjs';
import { arg, check, failures } from './cli.mjs';

const out = arg('out');
mkdirSync(out, { recursive: true });


const work = mkdtempSync(join(tmpdir(), 'zelkora-app-'));
const served = join(work, 'app');
cpSync(arg('page'), served, { recursive: true });
const stamp = () => execFileSync(process.execPath, [join(dirname(fileURLToPath(import.meta.url)), 'stamp-version.mjs'), served],
                                 { encoding: 'utf8' }).trim();
// A new version: the page changed (a mark the test can read) and stamped, no new compile.
const serveVersion = (mark) => {
  const page = readFileSync(join(served, 'zelkora.html'), 'utf8').replace(/<meta name="zelkora-mark"[^>]*>\n?/, '');
  const marked = page.replace('<title>', `<meta name="zelkora-mark" content="${mark}">\n<title>`);
  writeFileSync(join(served, 'zelkora.html'), marked);
  writeFileSync(join(served, 'index.html'), marked);
  return stamp();
};
const first = stamp();

const backend = await startBackend(arg('backend'), arg('catalog'), served);
let context;
try {
  context = await launchPhoneProfile(join(work, 'profile'));
} catch (e) {
  console.log(`SKIPPED: the browser cannot start: ${String(e.message).split('\n')[0]}`);
  backend.stop();
  rmSync(work, { recursive: true, force: true });
  process.exit(77);
}

// The motor: what the game asks of it is noted (a served house, a crash).
await context.addInitScript(() => {
  window.zelkVibrations = [];
  navigator.vibrate = (pattern) => { window.zelkVibrations.push(pattern); return true; };
});

// What came over the network (not from the worker), in bytes, by kind.
let traffic = [];
context.on('requestfinished', async (request) => {
  const response = await request.response().catch(() => null);
  if (!response || response.fromServiceWorker()) return;
  const sizes = await request.sizes().catch(() => ({ responseBodySize: 0, responseHeadersSize: 0 }));
  traffic.push({ path: new URL(request.url()).pathname, bytes: sizes.responseBodySize + sizes.responseHeadersSize });
});
const GAME_FILES = /^\/(|index\.html|zelkora\.(html|js|wasm|data|webmanifest)|icons\/.*|sw\.js)$/;

const base = `${backend.url}/zelkora.html?seed=7&fixed-dt=0.0166667&steps-per-frame=4`;
const PLAY = 'Canvas/MainMenu/Play';
const controlled = (page) => until(page, () => !!navigator.serviceWorker.controller, null, 60000, 'the worker to control the page');
const versionOf = (page) => until(page, () => (typeof Module !== 'undefined' && Module.zelkVersion) || null, null, 30000,
                                  'the page to learn its version');
const markOf = (page) => page.evaluate(() => document.querySelector('meta[name=zelkora-mark]')?.content ?? 'first');
const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).filter((n) => n.startsWith('zelkora-')).sort());
const awake = (page) => page.evaluate(() => Module.zelkScreenAwake && Module.zelkScreenAwake());
// Navigates and times the start to a menu whose Play button a tap would reach.
const startToMenu = async (page, url) => {
  const started = Date.now();
  await page.goto(url);
  const play = await until(page, reachableCenterOf, PLAY, 120000, 'the menu\'s Play button');
  return { play, seconds: (Date.now() - started) / 1000 };
};
const save = (page) => page.evaluate(() => {
  try { return JSON.parse(new TextDecoder().decode(FS.readFile('/persist/SavedGame.json'))); } catch { return null; }
});
// A start in a new tab, the old one closed first: what a tap on the home-screen icon is.
const restart = async (page) => {
  await page.close();
  await new Promise((r) => setTimeout(r, 500));
  const next = await context.newPage();
  return next;
};

try {
  let page = context.pages()[0] ?? await context.newPage();
  let log = consoleOf(page);

  // 1. First load: the worker installs this build's files and takes the page; Chromium's
  // installability check finds nothing wanting.
  await startToMenu(page, base);
  await controlled(page);
  check(true, 'the worker controls the page after the first load');
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0,
        `Chromium finds the app installable${installabilityErrors.length ? ': ' + JSON.stringify(installabilityErrors) : ''}`);
  const manifest = await cdp.send('Page.getAppManifest');
  check(manifest.errors.length === 0 && /"display": "fullscreen"/.test(manifest.data ?? ''),
        `the manifest parses (${manifest.errors.map((e) => e.message).join('; ') || 'no errors'})`);
  check(await versionOf(page) === first, `the page runs the build's version ${first}`);
  check(JSON.stringify(await cacheNames(page)) === JSON.stringify([`zelkora-${first}`]), 'one version is kept');
  // The kit names its notification sound Notification.mp3; the browser's decoder reads it.
  const chime = await page.evaluate(() => Module.ccall('zelk_sound_seconds', 'number', ['string'],
                                                       ['/assets/Notifications/Notification.mp3']));
  check(chime > 0.5, `the notification sound decodes (${chime.toFixed(2)} s)`);

  // 2. A warm start (the worker running, a tap on the icon): timed, and what it fetched.
  page = await restart(page);
  log = consoleOf(page);
  traffic = [];
  const online = await startToMenu(page, base);
  await page.waitForTimeout(3000);  // the back end's replies to the menu's requests
  const gameBytes = traffic.filter((t) => GAME_FILES.test(t.path));
  const otherBytes = traffic.filter((t) => !GAME_FILES.test(t.path));
  const sum = (list) => list.reduce((n, t) => n + t.bytes, 0);
  console.log(`figure: warm start to an interactive menu, online: ${online.seconds.toFixed(1)} s`);
  console.log(`figure: a second start fetched ${sum(gameBytes)} bytes of the game's files ` +
              `(${gameBytes.map((t) => t.path).join(', ') || 'none'}) and ${sum(otherBytes)} bytes of the back end's ` +
              `replies in ${otherBytes.length} requests`);
  check(!gameBytes.some((t) => /\.(wasm|data|js|html)$/.test(t.path) && t.path !== '/sw.js'),
        'a second start takes the page, module and data from the worker');
  await page.screenshot({ path: join(out, 'app-online.png') });

  // The back gesture is the game's back key: in the menu it asks whether to leave, again
  // it stays.
  const EXIT = 'MenuDialogs/ExitScreen/Window';
  const shown = (path) => page.evaluate(centerOf, path);
  await page.goBack().catch(() => null);
  const asked = await until(page, centerOf, EXIT, 10000, 'the exit dialog').catch(() => null);
  check(!!asked, 'the back gesture reaches the game as its back key (the exit dialog opens)');
  await page.goBack().catch(() => null);
  await until(page, (p) => Module.calledRun && !Module.ccall('zelk_center_of', 'number', ['string', 'number'], [p, 0]),
              EXIT, 10000, 'the exit dialog to close').catch(() => null);
  check(!(await shown(EXIT)) && page.url().startsWith(base), 'a second back closes it and the page stays');
  await until(page, reachableCenterOf, PLAY, 10000, 'the menu again');

  // 3. The screen: free in the menu, kept on while riding.
  check(!(await awake(page)), 'the screen may sleep in the menu');
  await page.touchscreen.tap(online.play.x, online.play.y);
  const held = await until(page, () => Module.zelkScreenAwake(), null, 30000, 'the screen lock while riding').catch(() => false);
  check(held, 'the screen is kept on while riding');
  // Sent away (the page hidden, as the browser tells it), the play pauses and lets the screen
  // go; back, it waits in its pause dialog.
  const PAUSE = 'Canvas/GamePlay/PauseDialogue';
  const visibility = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await visibility(true);
  const paused = await until(page, centerOf, PAUSE, 10000, 'the pause dialog').catch(() => null);
  check(!!paused, 'hidden mid-ride, the play pauses');
  const free = await until(page, () => !Module.zelkScreenAwake(), null, 10000, 'the screen lock to go').catch(() => false);
  check(free, 'hidden, the screen may sleep');
  await visibility(false);
  await page.waitForTimeout(1000);
  check(!!(await shown(PAUSE)), 'back, the play waits in its pause dialog');

  // 4. No network: the app starts to its menu, the bot wins a level, the progress is kept.
  await context.setOffline(true);
  page = await restart(page);
  log = consoleOf(page);
  const offline = await startToMenu(page, base);
  console.log(`figure: warm start to an interactive menu, offline: ${offline.seconds.toFixed(1)} s`);
  check(true, 'with no network the app starts to its menu');
  await page.waitForTimeout(3000);  // the menu's fade-in ends
  await page.screenshot({ path: join(out, 'app-offline.png') });
  const levelBefore = (await save(page))?.Level ?? 1;
  const mark = log.mark();
  await page.goto(`${base}&autoplay&levels=1`);
  const riding = await until(page, () => Module.calledRun && Module._zelk_time_scale() < 0.99 ? 1 : 0, null, 300000,
                             'a delivery zone').catch(() => 0);
  if (riding) await page.screenshot({ path: join(out, 'app-offline-zone.png') });
  const result = await log.waitFor(/^autoplay: \d+ of \d+ plays won/, 400000, mark);
  check(/^autoplay: 1 of 1 plays won/.test(result), `offline, the bot wins a level (${result})`);
  const felt = await page.evaluate(() => window.zelkVibrations);
  check(felt.length > 0 && felt.every((ms) => ms > 0 && ms <= 1000), `served houses vibrate briefly (${felt.join(', ')} ms)`);
  await until(page, () => Module.zelkSync && !Module.zelkSync.running && Module.zelkSync.count > 0, null, 20000,
              'the save to reach IndexedDB');
  check(!(await awake(page)), 'the screen may sleep once the play is over');
  page = await restart(page);
  log = consoleOf(page);
  await startToMenu(page, base);
  const levelAfter = (await save(page))?.Level ?? 0;
  check(levelAfter === levelBefore + 1, `offline progress is kept (level ${levelBefore} -> ${levelAfter})`);
  await context.setOffline(false);

  // 5. A second version served: fetched in the background, not used until the next start,
  // then used whole, and the first one's files are gone.
  const second = serveVersion('second');
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await until(page, async () => !!(await navigator.serviceWorker.getRegistration()).waiting, null, 120000,
              'the second version to be fetched');
  await page.reload();
  await until(page, reachableCenterOf, PLAY, 120000, 'the menu after a reload');
  check(await markOf(page) === 'first' && await versionOf(page) === first,
        'a reload while the app runs keeps the version it started with');
  page = await restart(page);
  log = consoleOf(page);
  traffic = [];
  await startToMenu(page, base);
  const newVersion = await versionOf(page);
  check(await markOf(page) === 'second' && newVersion === second,
        `the next start runs the second version (${newVersion}, page ${await markOf(page)})`);
  const fromNetwork = traffic.filter((t) => /\.(wasm|data|js|html)$/.test(t.path) && t.path !== '/sw.js');
  check(fromNetwork.length === 0, `all of its files come from the worker${fromNetwork.length ? ': ' + fromNetwork.map((t) => t.path) : ''}`);
  const kept = await cacheNames(page);
  check(JSON.stringify(kept) === JSON.stringify([`zelkora-${second}`]), `the first version's files are gone (${kept.join(', ')})`);

  // 6. A third version whose download breaks (the module cut short): the second plays on.
  serveVersion('third');
  truncateSync(join(served, 'zelkora.wasm'), 1000);
  // The new worker is seen installing, then given up.
  await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    window.zelkUpdateStates = [];
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      worker.addEventListener('statechange', () => window.zelkUpdateStates.push(worker.state));
    });
    await registration.update().catch(() => {});
  });
  const states = await until(page, () => window.zelkUpdateStates.includes('redundant') && window.zelkUpdateStates.join(),
                             null, 120000, 'the broken version to be given up').catch(() => 'none');
  check(states === 'redundant' && !(await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).waiting)),
        `the broken version's worker is given up during its install (${states})`);
  page = await restart(page);
  log = consoleOf(page);
  const after = await startToMenu(page, base);
  check(await markOf(page) === 'second' && await versionOf(page) === second, 'after a broken download the second version starts');
  check(JSON.stringify(await cacheNames(page)) === JSON.stringify([`zelkora-${second}`]), 'the broken version left nothing');
  await page.touchscreen.tap(after.play.x, after.play.y);
  await until(page, (p) => Module.calledRun && !Module.ccall('zelk_center_of', 'number', ['string', 'number'], [p, 0]),
              PLAY, 30000, 'the menu to give way to the play');
  check(await page.evaluate(activeScene) !== '', 'and it plays');

  // 7. Where the address is not secure (plain http from another address, as the page sees
  // it), the game plays as a page and says why it cannot be installed.
  page = await restart(page);
  await page.addInitScript(() => Object.defineProperty(window, 'isSecureContext', { value: false }));
  await startToMenu(page, base);
  const note = await page.evaluate(() => document.getElementById('install-note')?.textContent ?? '');
  check(/cannot be installed because the address is not secure/.test(note), `an insecure page says why it cannot install ("${note}")`);
  await page.screenshot({ path: join(out, 'app-insecure.png') });
} catch (e) {
  check(false, e.message);
} finally {
  await context.close();
  backend.stop();
  rmSync(work, { recursive: true, force: true });
}
console.log(`app test: ${failures ? failures + ' check(s) failed' : 'all checks passed'}`);
process.exit(failures ? 1 : 0);
