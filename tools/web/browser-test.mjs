// The browser build played as on a phone: headless Chromium at 390x844, 3x, touch.
//   node browser-test.mjs --backend BIN --catalog DIR --page DIR --out DIR [--desktop-game BIN]
// Exit 0: passed; 77: skipped because the browser cannot start; 1: failed.
import { mkdirSync, mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PHONE, startBackend, launchBrowser, consoleOf, until, activeScene, centerOf, reachableCenterOf,
         positionOfFirst, textOf } from './harness.mjs';
import { arg, check, failures } from './cli.mjs';

const out = arg('out');
mkdirSync(out, { recursive: true });


const backend = await startBackend(arg('backend'), arg('catalog'), arg('page'));
let browser;
try {
  browser = await launchBrowser();
} catch (e) {
  console.log(`SKIPPED: the browser cannot start: ${String(e.message).split('\n')[0]}`);
  backend.stop();
  process.exit(77);
}

const requestsSeen = async () => {
  const text = await (await fetch(backend.url + '/_dev/requests', { headers: { 'X-Zelkora-Dev': '1' } })).text();
  return text.split('\n').filter(Boolean).map((l) => JSON.parse(l));
};
const creativeDownloads = async () => (await requestsSeen()).filter((r) => r.path.startsWith('/marloads/ads/'))
  .map((r) => r.path);
const control = (path, fields) => fetch(backend.url + path, {
  method: 'POST', body: new URLSearchParams(fields).toString(),
  headers: { 'X-Zelkora-Dev': '1', 'Content-Type': 'application/x-www-form-urlencoded' },
});
const readSave = (page) => page.evaluate(() => {
  try { return new TextDecoder().decode(FS.readFile('/persist/SavedGame.json')); } catch { return null; }
});
// The page's IndexedDB copy has caught up once no sync is running.
const synced = (page) => until(page, () => Module.zelkSync && !Module.zelkSync.running && Module.zelkSync.count > 0,
                               null, 20000, 'the save to reach IndexedDB');

try {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const log = consoleOf(page);
  // Fixed steps, four a drawn frame: the bot plays as on desktop, in a quarter of the draws.
  const base = `${backend.url}/zelkora.html?seed=7&fixed-dt=0.0166667&steps-per-frame=4`;

  // 0. A bad page parameter: the game does not start, and the page says why.
  const bad = await context.newPage();
  await bad.goto(`${backend.url}/zelkora.html?fixed-dt=nan`);
  const said = await until(bad, () => {
    const t = document.getElementById('status').textContent;
    return /could not start/.test(t) ? t : null;
  }, null, 60000, 'the page to say the game could not start').catch(() => '');
  check(/--fixed-dt: needs seconds/.test(said), `a bad page parameter is shown on the page (${said})`);
  await bad.close();

  // 1. Splash, then the menu, then Play by touch.
  const started = Date.now();
  await page.goto(base);
  const first = await until(page, activeScene, null, 60000, 'the game to start');
  check(first === 'Splash', `the splash scene comes first (${first})`);
  // Interactive: a tap on Play would land on it (the menu's fade-in no longer covers it).
  const play = await until(page, reachableCenterOf, 'Canvas/MainMenu/Play', 90000, 'the menu\'s Play button');
  console.log(`menu interactive ${((Date.now() - started) / 1000).toFixed(1)} s after navigation`);
  // The menu's creative video plays through the page's video element, a picture on its tile.
  const videos = await until(page, () => Module._zelk_videos_playing() || 0, null, 30000,
                             'the menu\'s creative video').catch(() => 0);
  check(videos > 0, `the menu's creative video plays (${videos} playing)`);
  await page.screenshot({ path: join(out, 'web-menu.png') });
  await page.touchscreen.tap(play.x, play.y);
  await until(page, (path) => Module.calledRun && !Module.ccall('zelk_center_of', 'number', ['string', 'number'], [path, 0]),
              'Canvas/MainMenu/Play', 30000, 'the menu to give way to the play');
  check(true, 'a tap on Play starts the play');

  // 1b. A player's own fingers, as the browser delivers them: a swipe on the lower pad leans
  // the rider, and in the first zone a drag and release throws a parcel.
  const cdp = await context.newCDPSession(page);
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent',
                                         { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
  const frames = (n) => page.evaluate((k) => new Promise((done) => {
    const next = (left) => (left ? requestAnimationFrame(() => next(left - 1)) : done());
    next(k);
  }), n);
  const gesture = async (from, step, moves) => {
    let at = { ...from };
    await touch('touchStart', at.x, at.y);
    await frames(2);
    for (let i = 0; i < moves; ++i) {
      at = { x: at.x + step.x, y: at.y + step.y };
      await touch('touchMove', at.x, at.y);
      await frames(1);
    }
    await touch('touchEnd');
    await frames(2);
  };
  const riders = ['Mara', 'Theo', 'Juno'];
  const { width, height } = PHONE.viewport;
  await until(page, (p) => Module.calledRun && !Module.ccall('zelk_center_of', 'number', ['string', 'number'], [p, 0]),
              'Canvas/GamePlay/StartCounter', 30000, 'the count-in to end');
  const x0 = (await page.evaluate(positionOfFirst, riders))?.x ?? 0;
  await gesture({ x: width * 0.1, y: height * 0.7 }, { x: 40, y: 0 }, 6);
  const x1 = (await page.evaluate(positionOfFirst, riders))?.x ?? 0;
  check(Math.abs(x1 - x0) > 0.1, `a swipe leans the rider (x ${x0.toFixed(2)} -> ${x1.toFixed(2)})`);
  const zoned = await until(page, () => Module.calledRun && Module._zelk_time_scale() < 0.99 ? 1 : 0, null, 120000,
                            'the first zone').catch(() => 0);
  if (zoned) {
    const thrown = () => page.evaluate(textOf, 'Canvas/GamePlay/Parcels/Delivered');
    const before = await thrown();
    await gesture({ x: width * 0.5, y: height * 0.55 }, { x: 0, y: -25 }, 3);
    const after = await until(page, (b) => {
      const t = Module.ccall('zelk_text_of', 'string', ['string'], ['Canvas/GamePlay/Parcels/Delivered']);
      return t !== b ? t : null;
    }, before, 10000, 'the parcel counter').catch(() => before);
    check(after !== before, `a drag and release in a zone throws a parcel (thrown ${before} -> ${after})`);
  } else {
    check(false, 'the rider reaches the first zone by himself');
  }

  // 2. The autoplay bot plays level 1 to a win; a zone in portrait on the way.
  const mark = log.mark();
  await page.goto(`${base}&autoplay&levels=1`);
  // A delivery zone slows the game down: the first one, in portrait.
  const inZone = await until(page, () => Module.calledRun && Module._zelk_time_scale() < 0.99 ? 1 : 0, null, 300000,
                             'a delivery zone').catch(() => 0);
  check(inZone, 'the rider reaches a delivery zone');
  if (inZone) await page.screenshot({ path: join(out, 'web-zone.png') });
  const result = await log.waitFor(/^autoplay: \d+ of \d+ plays won/, 400000, mark);
  check(/^autoplay: 1 of 1 plays won/.test(result), `the bot wins level 1 (${result})`);
  await synced(page);
  const saved = await readSave(page);
  check(saved !== null, 'the save is in the persistent folder');
  const before = JSON.parse(saved ?? '{}');
  const downloadsBefore = await creativeDownloads();
  check(downloadsBefore.length > 0, `the creatives were downloaded (${downloadsBefore.length} requests)`);

  // 3. Reload: the progress comes back from IndexedDB and passes its digest check.
  const reloadMark = log.mark();
  await page.goto(base);
  await until(page, centerOf, 'Canvas/MainMenu/Play', 90000, 'the menu after the reload');
  // A save whose digest fails is reset to the first level with a warning.
  const loaded = log.lines.slice(reloadMark);
  check(!loaded.some((l) => /modification detected/i.test(l)), 'the save passes its digest check');
  const after = JSON.parse((await readSave(page)) ?? '{}');
  check(after.Level === before.Level && after.Coins === before.Coins && before.Level >= 2,
        `level and coins survive the reload (level ${before.Level} -> ${after.Level}, coins ${before.Coins} -> ${after.Coins})`);
  // Give the cross-promotion time to ask for its creatives again, as it did the first time.
  await page.waitForTimeout(5000);
  const downloadsAfter = await creativeDownloads();
  // A creative first needed now (a video chain reaching the next project) is no repeat.
  const again = downloadsAfter.slice(downloadsBefore.length).filter((p) => downloadsBefore.includes(p));
  check(again.length === 0, `no creative is downloaded again after the reload${again.length ? ': ' + again.join(', ') : ''}`);

  // 4. The same save file on desktop: the digest is the same bytes on both platforms.
  const desktop = arg('desktop-game');
  if (desktop && saved) {
    const dir = mkdtempSync(join(tmpdir(), 'zelkora-web-save-'));
    writeFileSync(join(dir, 'SavedGame.json'), saved);
    const run = spawnSync(desktop, ['--headless', '--frames', '30', '--data-dir', dir], { encoding: 'utf8' });
    const kept = JSON.parse(readFileSync(join(dir, 'SavedGame.json'), 'utf8'));
    check(run.status === 0 && !/modification detected/i.test(run.stdout + run.stderr) &&
          kept.Level === before.Level && kept.Coins === before.Coins,
          'the desktop game accepts the browser\'s save (the same digest)');
  }
  // 5. A form is never sent on by a redirect, whether to another origin (the page's policy
  // would also stop that, where the page has one) or within its own (which the request object
  // the page offers would follow with the form; the placements are asked for only after a
  // sync): nothing arrives where the redirect points, and the game comes to its menu.
  const elsewhere = [];
  const decoy = createServer((req, res) => { elsewhere.push(`${req.method} ${req.url}`); res.end('{}'); });
  await new Promise((done) => decoy.listen(0, '127.0.0.1', done));
  const targets = [`http://127.0.0.1:${decoy.address().port}/zelk/fetchproject.php`, `${backend.url}/zelk/fetchadplacements.php`];
  for (const target of targets) {
    await control('/_dev/fault', { path: '/zelk/fetchproject.php', fault: `redirect:307:${target}` });
    const count = async (path) => (await requestsSeen()).filter((r) => r.path === path).length;
    const [syncsBefore, placementsBefore] = [await count('/zelk/fetchproject.php'), await count('/zelk/fetchadplacements.php')];
    await page.goto(base);
    await until(page, centerOf, 'Canvas/MainMenu/Play', 90000, 'the menu with the project sync redirected');
    await page.waitForTimeout(2000);
    const syncs = (await count('/zelk/fetchproject.php')) - syncsBefore;
    const sentOn = (await count('/zelk/fetchadplacements.php')) - placementsBefore + elsewhere.length;
    check(syncs > 0 && sentOn === 0, `a form redirected to ${target} is not sent on (${syncs} sync(s), ${sentOn} sent on)`);
  }
  await control('/_dev/clear-faults', {});
  decoy.close();

  const errors = log.lines.filter((l) => /^pageerror|Aborted|RuntimeError/.test(l));
  check(errors.length === 0, `no script error in the page${errors.length ? ': ' + errors[0] : ''}`);
  // The page's policy lets through all the page needs.
  const refused = log.lines.filter((l) => /Content Security Policy|Refused to/.test(l));
  check(refused.length === 0, `the page's security policy refuses nothing it loads${refused.length ? ': ' + refused[0] : ''}`);
  const videoErrors = log.lines.filter((l) => /video player on/.test(l));
  check(videoErrors.length === 0, `no video player error in the page${videoErrors.length ? ': ' + videoErrors[0] : ''}`);
  writeFileSync(join(out, 'console.txt'), log.lines.join('\n') + '\n');
} catch (e) {
  check(false, e.message);
} finally {
  await browser.close();
  backend.stop();
}
console.log(`browser test: ${failures ? failures + ' check(s) failed' : 'all checks passed'}`);
process.exit(failures ? 1 : 0);
