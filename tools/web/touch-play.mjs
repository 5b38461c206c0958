// A hand play of the browser build on a phone, by touch, for a person to judge afterwards (not
// a test): headless Chromium as a phone (390x844 CSS pixels at 3x, touch), real touch events,
// real time (no fixed steps). It taps Play; while riding it looks at the picture ahead of the
// rider (a screenshot of the road there) and swipes on the pad to lean away from whatever
// stands in his way; in a delivery zone it drags and releases to throw at the marked house;
// it takes a screenshot every --every seconds; on a crash it takes the revive offer once
// (--no-revive: never), then retries; on a win it taps Next, up to --levels levels.
//   node touch-play.mjs --backend BIN --catalog DIR --page DIR --out DIR [--levels 3] [--every 0.4]
//                       [--no-input] [--no-revive] [--max-tries 3] [--kerb]
// --kerb rides by the right kerb and dodges nothing, to meet a crash: the loss dialog, the
// revive offer and its video, and the retry.
// Writes the screenshots (L<level>-<try>/<seconds>.png, seconds from the tap that started the
// play), timeline.txt (what happened when) and summary.json in --out. Prints the timeline.
import { mkdirSync, writeFileSync, appendFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { startBackend, launchBrowser, PHONE, until, reachableCenterOf } from './harness.mjs';
import { arg } from './cli.mjs';

const flag = (name) => process.argv.includes('--' + name);
const out = arg('out', '/tmp/touch-play');
const levels = Number(arg('levels', 3));
const every = Number(arg('every', 0.4));
const maxTries = Number(arg('max-tries', 3));
const noInput = flag('no-input');
const revives = !flag('no-revive');
const kerb = flag('kerb');
mkdirSync(out, { recursive: true });
const timeline = join(out, 'timeline.txt');
writeFileSync(timeline, '');

const PLAY = 'Canvas/GamePlay';
const { width: W, height: H } = PHONE.viewport;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const backend = await startBackend(arg('backend'), arg('catalog'), arg('page'));
let browser;
const stopAll = async () => { await browser?.close().catch(() => {}); backend.stop(); };
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => { stopAll().then(() => process.exit(130)); });
try {
  browser = await launchBrowser();
} catch (e) {
  console.log(`SKIPPED: the browser cannot start: ${String(e.message).split('\n')[0]}`);
  backend.stop();
  process.exit(77);
}
const context = await browser.newContext(PHONE);
// Frames drawn, counted in the page, for the frame rate a player gets.
await context.addInitScript(() => {
  window.zelkFrames = 0;
  const count = () => { window.zelkFrames++; requestAnimationFrame(count); };
  requestAnimationFrame(count);
});
const page = await context.newPage();
const cdp = await context.newCDPSession(page);

// ---- fingers: real touch events, as the browser delivers a phone's --------------------------
const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent',
                                       { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
let fingerBusy = false;
// A finger path: down at `from`, `steps` even moves to `to` over `ms`, up.
async function gesture(from, to, ms, steps = 8) {
  if (fingerBusy) return false;
  fingerBusy = true;
  try {
    await touch('touchStart', from.x, from.y);
    for (let i = 1; i <= steps; ++i) {
      await sleep(ms / steps);
      await touch('touchMove', from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    }
    await sleep(30);
    await touch('touchEnd');
  } finally {
    fingerBusy = false;
  }
  return true;
}
const tap = (at) => gesture(at, at, 60, 1);

// ---- what the page shows: one query a look ---------------------------------------------------
const AD_CLOSES = ['SdkOverlay/Ad/Window/Close', 'InterstitialAd/Ad/CloseBtn'];
const RIDERS = ['Mara', 'Theo', 'Juno'];
// In the page: the objects' CSS centres (null when hidden; `reach` only when a tap there would
// land on them), texts, the time scale and the rider's world position.
const look = () => page.evaluate(({ shown, reach, texts, riders }) => {
  if (typeof Module === 'undefined' || !Module.calledRun) return null;
  const xy = Module._malloc(12);
  const at = (fn, path) => {
    if (!Module.ccall(fn, 'number', ['string', 'number'], [path, xy])) return null;
    const ratio = 1;
    return { x: Module.HEAPF32[xy >> 2] * ratio, y: Module.HEAPF32[(xy >> 2) + 1] * ratio };
  };
  const state = { scale: Module._zelk_time_scale(), frames: window.zelkFrames, shown: {}, reach: {}, text: {} };
  for (const [k, p] of Object.entries(shown)) state.shown[k] = at('zelk_center_of', p);
  for (const [k, p] of Object.entries(reach)) state.reach[k] = at('zelk_reachable_center_of', p);
  for (const [k, p] of Object.entries(texts)) state.text[k] = Module.ccall('zelk_text_of', 'string', ['string'], [p]);
  for (const r of riders) {
    if (Module.ccall('zelk_position_of', 'number', ['string', 'number'], [r, xy])) {
      state.rider = { x: Module.HEAPF32[xy >> 2], z: Module.HEAPF32[(xy >> 2) + 2] };
      break;
    }
  }
  Module._free(xy);
  return state;
}, {
  shown: { counter: `${PLAY}/StartCounter`, lossCard: `${PLAY}/GameLooseDialogue/Window/Card`,
           parcels: `${PLAY}/Parcels` },
  reach: { next: `${PLAY}/GameWinDialogue/Window/Next`, retry: `${PLAY}/GameLooseDialogue/Window/Retry`,
           revive: `${PLAY}/GameLooseDialogue/Window/Revive`, mediationClose: AD_CLOSES[0], promoClose: AD_CLOSES[1],
           notNow: 'SdkOverlay/Dialog/Window/Buttons/Not Now' },
  texts: { counter: `${PLAY}/StartCounter`, thrown: `${PLAY}/Parcels/Delivered`, offered: `${PLAY}/Parcels/Total`,
           served: `${PLAY}/Served/Count`, stars: `${PLAY}/GameWinDialogue/Window/Stars`,
           coins: `${PLAY}/RewardPanel/Coins`, adTimer: 'SdkOverlay/Ad/Window/Timer/Text',
           dialogTitle: 'SdkOverlay/Dialog/Window/Title/Text' },
  riders: RIDERS,
}).catch(() => null);

let t0 = Date.now();
const now = () => (Date.now() - t0) / 1000;
const note = (what) => {
  const line = `${now().toFixed(2).padStart(7)} s  ${what}`;
  appendFileSync(timeline, line + '\n');
  console.log(line);
};

// Screenshots at a steady pace into `dir`, named by the real second they were taken; the
// newest is also what the player "looks at" to see what comes (one capture serves both).
let latestShot = null;
function startShots(dir) {
  mkdirSync(dir, { recursive: true });
  let running = true;
  const loop = (async () => {
    while (running) {
      const at = now();
      const buf = await page.screenshot({ path: join(dir, `${at.toFixed(1).padStart(5, '0')}.png`), scale: 'css' })
        .catch(() => null);
      if (buf) latestShot = { buf, at: Date.now() };
      const wait = every * 1000 - (now() - at) * 1000;
      if (wait > 0) await sleep(wait);
    }
  })();
  return async () => { running = false; await loop; };
}

// ---- the picture ahead of the rider -----------------------------------------------------------
// A PNG as RGBA rows (8-bit, not interlaced: what Chromium writes).
function decodePng(buf) {
  let at = 8, width = 0, height = 0, channels = 4;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), type = buf.toString('latin1', at + 4, at + 8), data = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4);
      channels = { 2: 3, 6: 4, 0: 1, 4: 2 }[data[9]];
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, px = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const add = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; ++x) {
      const s = x * channels, d = (y * width + x) * 4;
      if (channels >= 3) { px[d] = line[s]; px[d + 1] = line[s + 1]; px[d + 2] = line[s + 2]; }
      else { px[d] = px[d + 1] = px[d + 2] = line[s]; }
      px[d + 3] = 255;
    }
    prev = line;
  }
  return { width, height, px };
}

// What stands on the road ahead: colourful pixels (people, cars; not the grey road, its white
// dashes, the pale pavement, grass or sky) in the band the rider rides into, which on this
// screen lies between the horizon and his helmet. Returns null or { x: the mass's CSS x,
// count, near: its lowest row's y }.
const AHEAD = { top: 0.262, bottom: 0.328, halfTop: 4, halfBottom: 32, nearFrom: 0.305 };
let lookedAt = 0;
async function lookAhead() {
  // The newest screenshot not looked at yet.
  if (!latestShot || latestShot.at <= lookedAt) return null;
  lookedAt = latestShot.at;
  const clip = { y: Math.round(H * AHEAD.top), height: Math.round(H * (AHEAD.bottom - AHEAD.top)) };
  const { width, px } = decodePng(latestShot.buf);
  const height = clip.height;
  let n = 0, sx = 0, low = 0;
  for (let y = 0; y < height; ++y) {
    // The band widens towards the rider, as the road does.
    const half = AHEAD.halfTop + (AHEAD.halfBottom - AHEAD.halfTop) * y / height;
    for (let x = Math.max(0, Math.round(W / 2 - half)); x < Math.min(width, W / 2 + half); ++x) {
      const d = ((clip.y + y) * width + x) * 4, r = px[d], g = px[d + 1], b = px[d + 2];
      const colourful = Math.max(r, g, b) - Math.min(r, g, b) > 45;
      const green = g > r + 15 && g > b + 15;  // grass and trees at a bend
      const sky = b > r + 30 && b >= g && r > 100;
      if (colourful && !green && !sky) { n++; sx += x; low = Math.max(low, y); }
    }
  }
  // Far off (near the horizon) it can wait: only what has come close makes a person lean.
  return n < 25 || clip.y + low < H * AHEAD.nearFrom ? null : { x: sx / n, count: n, near: clip.y + low };
}

// ---- one play ---------------------------------------------------------------------------------
async function closeAdsFor(seconds, why) {
  // The close of a full-screen ad counts down before it takes a tap: tap until it is gone.
  const end = Date.now() + seconds * 1000;
  let tapped = 0, shownAt = null;
  while (Date.now() < end) {
    const s = await look();
    const close = s && (s.reach.mediationClose || s.reach.promoClose);
    if (!close) {
      // An ad comes within a moment of the tap or not at all.
      if (tapped || shownAt !== null || Date.now() > end - (seconds - 1.5) * 1000) break;
      await sleep(150);
      continue;
    }
    if (shownAt === null) { shownAt = now(); note(`${why}: a full-screen ad (${s.reach.mediationClose ? 'network' : 'cross-promotion'})`); }
    await tap(close);
    tapped++;
    await sleep(700);
  }
  if (shownAt !== null) note(`${why}: the ad closed after ${(now() - shownAt).toFixed(1)} s (${tapped} taps on its X)`);
  return shownAt !== null;
}

async function playOnce(level, attempt, start) {
  const dir = join(out, `L${level}-${attempt}`);
  t0 = Date.now();
  const stopShots = startShots(dir);
  await start();
  const r = { level, attempt, zones: [], throws: 0, dodges: [], revived: false };
  let countInAt = null, goAt = null, zoneAt = null, lastThrow = 0, lastDodge = 0, zoneCount = 0;
  let lastScale = 1, fpsFrom = null;
  for (;;) {
    const s = await look();
    const t = now();
    if (!s) { await sleep(100); continue; }
    if (goAt !== null && fpsFrom === null) fpsFrom = { t, frames: s.frames };
    if (countInAt === null && s.shown.counter) { countInAt = t; note(`count-in shows "${s.text.counter}"`); }
    if (countInAt !== null && goAt === null && !s.shown.counter) {
      goAt = t;
      r.countIn = +(t - countInAt).toFixed(2);
      note(`count-in over after ${r.countIn} s: riding`);
    }
    if (s.scale < 0.99 && zoneAt === null) {
      zoneAt = t; zoneCount++;
      note(`zone ${zoneCount} opens (time scale ${s.scale.toFixed(2)}, ${s.text.offered} parcels)`);
      if (zoneCount === 1 && goAt !== null) r.firstZone = +(t - goAt).toFixed(2);
    } else if (s.scale >= 0.99 && zoneAt !== null) {
      r.zones.push({ seconds: +(t - zoneAt).toFixed(2), thrown: s.text.thrown, offered: s.text.offered });
      note(`zone ${zoneCount} closes after ${(t - zoneAt).toFixed(2)} s (${s.text.thrown} of ${s.text.offered} thrown)`);
      zoneAt = null;
    }
    lastScale = s.scale;
    if ((s.reach.next || s.shown.lossCard || s.reach.notNow) && countInAt !== null) {
      r.won = !s.shown.lossCard;
      r.end = +t.toFixed(2);
      r.ride = goAt === null ? null : +(t - goAt).toFixed(2);
      if (fpsFrom && t > fpsFrom.t) r.fps = +((s.frames - fpsFrom.frames) / (t - fpsFrom.t)).toFixed(1);
      note(`${r.won ? 'win dialog' : `loss dialog (rider at x ${s.rider?.x.toFixed(2)})`}; ${r.fps} frames a second while riding`);
      await sleep(400);
      const e = (await look()) ?? s;
      r.served = e.text.served;
      r.stars = e.text.stars;
      r.coins = e.text.coins;
      note(`result: "${r.served}" ${r.won ? `stars "${r.stars}"` : ''} coins +${r.coins}`);
      // Watch the dialog: nothing may cover it while the player has not left it.
      let covered = false, reviveUp = !!e.reach.revive, reviveFor = 0;
      const watchFrom = now();
      while (now() - watchFrom < 7.5) {
        const w = await look();
        if (w && (w.reach.mediationClose || w.reach.promoClose)) { covered = true; break; }
        if (w?.reach.notNow) {
          // A person reads the question and answers "Not Now".
          note(`a dialog "${w.text.dialogTitle}" over the result, ${(now() - watchFrom).toFixed(1)} s after it showed: Not Now`);
          await sleep(600);
          await tap(w.reach.notNow);
        }
        if (w?.reach.revive) reviveFor = now() - watchFrom;
        if (!r.won && revives && !r.revived && w?.reach.revive && now() - watchFrom > 1.5) break;
        await sleep(250);
      }
      r.adOverDialog = covered;
      note(covered ? `FAULT: an ad covers the ${r.won ? 'win' : 'loss'} dialog` : `nothing covered the dialog while it stood`);
      if (!r.won) note(`revive offer: ${reviveUp ? `up, seen for ${reviveFor.toFixed(1)} s` : 'not offered'}`);
      const w = await look();
      if (!r.won && revives && !r.revived && w?.reach.revive) {
        // Take the offer: the rewarded video plays, is closed when it can be, and the ride goes on.
        note('tapped Revive');
        await tap(w.reach.revive);
        const videoAt = now();
        // Watch it to the end, as the video asks, then close it.
        let v = null;
        while (now() - videoAt < 60) {
          v = await look();
          if (v && /earned/.test(v.text.adTimer)) break;
          await sleep(250);
        }
        note(`the rewarded video says "${v?.text.adTimer}" after ${(now() - videoAt).toFixed(1)} s`);
        const had = await closeAdsFor(10, 'Revive');
        r.revived = true;
        r.reviveVideo = had ? +(now() - videoAt).toFixed(1) : null;
        await sleep(300);
        const after = await look();
        if (after && !after.shown.lossCard) {
          note('the ride goes on after the revive');
          countInAt = null; goAt = null;
          continue;
        }
        note('the loss stands after the revive video');
      }
      break;
    }
    if (t > 240) { note('no result after 240 s'); break; }
    if (!noInput && goAt !== null && !fingerBusy) {
      if (zoneAt !== null) {
        if (t - lastThrow > 0.9) {
          // A throw: a short drag up from the lower middle and release, at the marked house.
          lastThrow = t;
          if (await gesture({ x: W * 0.5, y: H * 0.72 }, { x: W * 0.5, y: H * 0.69 }, 120, 3)) r.throws++;
        }
      } else if (kerb) {
        if ((s.rider?.x ?? 0) < 3.5 && t - lastDodge > 1.2) {
          lastDodge = t;
          await gesture({ x: W * 0.4, y: H * 0.8 }, { x: W * 0.4 + 120, y: H * 0.8 }, 200, 6);
        }
      } else if (t - lastDodge > 0.8) {
        const seen = await lookAhead();
        if (seen) {
          const lookMs = Date.now() - lookedAt;  // how old the picture was
          // Lean away from it, towards the side with room (the road's middle is x 0).
          const riderX = s.rider?.x ?? 0;
          let dir = seen.x < W / 2 ? 1 : -1;
          if (Math.abs(riderX) > 1.9 && Math.sign(riderX) === dir) dir = -dir;  // not onto the pavement
          lastDodge = t;
          r.dodges.push({ at: +t.toFixed(2), blobX: Math.round(seen.x), near: seen.near, riderX: +riderX.toFixed(2), dir });
          note(`something ahead at x ${Math.round(seen.x)} (down to y ${seen.near}, ${seen.count} px; picture ${lookMs} ms old): ` +
               `swipe ${dir > 0 ? 'right' : 'left'} (rider x ${riderX.toFixed(2)})`);
          const x = W * 0.5 - dir * 60;
          await gesture({ x, y: H * 0.8 }, { x: x + dir * 120, y: H * 0.8 }, 200, 6);
          const then = await look();
          if (then?.rider) note(`  rider x ${riderX.toFixed(2)} -> ${then.rider.x.toFixed(2)}`);
        }
      }
    }
    await sleep(40);
  }
  await stopShots();
  writeFileSync(join(out, `L${level}-${attempt}.json`), JSON.stringify(r, null, 2));
  return r;
}

const summary = [];
try {
  await page.goto(`${backend.url}/zelkora.html`);
  const play = await until(page, reachableCenterOf, 'Canvas/MainMenu/Play', 120000, 'the menu\'s Play button');
  await sleep(1500);
  await page.screenshot({ path: join(out, 'menu.jpg'), type: 'jpeg', quality: 80, scale: 'css' });
  let start = async () => { await tap(play); note('tapped Play'); await closeAdsFor(3, 'Play'); };
  for (let level = 1, attempt = 1; level <= levels;) {
    const r = await playOnce(level, attempt, start);
    summary.push(r);
    const s = await look();
    const button = r.won ? s?.reach.next : s?.reach.retry;
    const name = r.won ? 'Next' : 'Retry';
    if (!button) { note(`cannot reach ${name}`); break; }
    start = async () => { await tap(button); note(`tapped ${name}`); await closeAdsFor(20, name); };
    if (r.won) { level++; attempt = 1; } else if (++attempt > maxTries) { note('out of tries'); break; }
    if (level > levels) {
      t0 = Date.now();
      await start();  // what leaving the last result brings
      await page.screenshot({ path: join(out, 'after-leaving.jpg'), type: 'jpeg', quality: 80, scale: 'css' });
    }
  }
} finally {
  writeFileSync(join(out, 'summary.json'), JSON.stringify(summary, null, 2));
  await stopAll();
}
