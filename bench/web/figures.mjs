// Figures of the browser build in headless Chromium as a phone (390x844 at 3x, touch):
// the page's compressed download, navigation to an interactive menu, and the frame times
// while the autoplay bot rides through the delivery zones of level 1 on the real clock.
// The same play on the desktop build beside them (under Xvfb), from --frame-times.
//   node figures.mjs --backend BIN --catalog DIR --page DIR [--desktop-game BIN] [--out FILE]
import { readFileSync, readdirSync, writeFileSync, mkdtempSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PHONE, startBackend, launchBrowser, consoleOf, until } from '../../tools/web/harness.mjs';

const arg = (name) => { const i = process.argv.indexOf('--' + name); return i > 0 ? process.argv[i + 1] : undefined; };
const pageDir = arg('page');
const figures = {};

// 1. What a phone downloads, as gzip at level 9 would send it.
let raw = 0, gz = 0;
for (const name of ['zelkora.html', 'zelkora.js', 'zelkora.wasm', 'zelkora.data']) {
  const bytes = readFileSync(join(pageDir, name));
  const packed = gzipSync(bytes, { level: 9 }).length;
  figures[name] = { bytes: bytes.length, gzip: packed };
  raw += bytes.length;
  gz += packed;
}
figures.download = { bytes: raw, gzip: gz };

const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const summary = (values) => ({ frames: values.length, median: +quantile(values, 0.5).toFixed(2), p99: +quantile(values, 0.99).toFixed(2) });
// "work-ms time-scale" lines: the frames ridden slowed down are the zone's.
const zoneFrames = (text) => text.split('\n').filter(Boolean).map((l) => l.split(' ').map(Number))
  .filter(([, scale]) => scale < 0.99).map(([ms]) => ms);

const backend = await startBackend(arg('backend'), arg('catalog'), pageDir);
const browser = await launchBrowser();
try {
  const page = await (await browser.newContext(PHONE)).newPage();
  const log = consoleOf(page);
  // 2. Navigation to the menu's Play button taking touches.
  await page.goto(`${backend.url}/zelkora.html?seed=7&autoplay&levels=1&frame-times`);
  const menuAt = await until(page, () => Module.calledRun &&
    Module.ccall('zelk_reachable_center_of', 'number', ['string', 'number'], ['Canvas/MainMenu/Play', 0]) ? performance.now() : 0,
    null, 120000, 'the menu');
  figures.navigationToMenuMs = Math.round(menuAt);
  // 3. The display's frame intervals while the game is slowed down (in a zone).
  await page.evaluate(() => {
    window.zoneIntervals = [];
    let last = performance.now();
    const tick = (now) => {
      if (Module._zelk_time_scale() < 0.99) window.zoneIntervals.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await log.waitFor(/^autoplay: \d+ of \d+ plays won/, 900000);
  const text = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/tmp/frame-times.txt')));
  figures.browserZoneWorkMs = summary(zoneFrames(text));
  figures.browserZoneIntervalMs = summary(await page.evaluate(() => window.zoneIntervals));
} finally {
  await browser.close();
  backend.stop();
}

// 4. The same play on desktop, in a window under Xvfb.
const desktop = arg('desktop-game');
if (desktop) {
  const dir = mkdtempSync(join(tmpdir(), 'zelkora-figures-'));
  const file = join(dir, 'frame-times.txt');
  const run = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1400x24', desktop, '--autoplay', '--levels', '1', '--seed', '7',
                                     '--portrait', '--data-dir', dir, '--frame-times', file], { encoding: 'utf8' });
  if (run.status === 0) figures.desktopZoneWorkMs = summary(zoneFrames(readFileSync(file, 'utf8')));
  else figures.desktopError = (run.stderr || run.stdout || '').split('\n').slice(-3).join(' ');
}
const json = JSON.stringify(figures, null, 1);
console.log(json);
if (arg('out')) writeFileSync(arg('out'), json + '\n');
