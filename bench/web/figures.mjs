// Figures of the browser build in headless Chromium as a phone (390x844 at 3x, touch):
// the page's compressed download, navigation to an interactive menu, and the frame times
// while the autoplay bot rides through the delivery zones of level 1 on the real clock, and
// the cost of the two ways of uploading skinned characters' joints in its WebGL 2.
// The same play on the desktop build beside them (under Xvfb), from --frame-times.
//   node figures.mjs --backend BIN --catalog DIR --page DIR [--desktop-game BIN] [--out FILE]
import { readFileSync, readdirSync, writeFileSync, mkdtempSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PHONE, startBackend, launchBrowser, consoleOf, until } from '../../tools/web/harness.mjs';
import { arg } from '../../tools/web/cli.mjs';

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

// Runs in the page: milliseconds a frame, median and p99 of 60 after 10 of warming up.
function skinningUploads() {
  const CHARACTERS = 30, JOINTS = 40, TRIANGLES = 3000, FRAMES = 70, WARM = 10;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 128;
  const gl = canvas.getContext('webgl2');
  if (!gl) return { error: 'no WebGL 2' };
  const common = `#version 300 es
    layout(location = 0) in vec3 aPos;
    layout(location = 1) in uvec4 aJoints;
    layout(location = 2) in vec4 aWeights;
    uniform int uFirst;`;
  const body = (fetchRow) => `
    void main() {
      vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0);
      for (int i = 0; i < 4; ++i) {
        int j = int(aJoints[i]);
        r0 += aWeights[i] * ${fetchRow('j', 0)};
        r1 += aWeights[i] * ${fetchRow('j', 1)};
        r2 += aWeights[i] * ${fetchRow('j', 2)};
      }
      vec4 p = vec4(aPos, 1.0);
      gl_Position = vec4(dot(r0, p), dot(r1, p), dot(r2, p) * 0.01, 1.0);
    }`;
  const rowsShader = common + `uniform vec4 uJoints[${3 * JOINTS}];` + body((j, r) => `uJoints[${j} * 3 + ${r}]`);
  const textureShader = common + 'uniform highp sampler2D uJointTex;' +
    body((j, r) => `texelFetch(uJointTex, ivec2(${j} * 3 + ${r}, uFirst), 0)`);
  const fragment = '#version 300 es\nprecision mediump float; out vec4 c; void main() { c = vec4(1.0); }';
  const program = (vertex) => {
    const p = gl.createProgram();
    for (const [type, text] of [[gl.VERTEX_SHADER, vertex], [gl.FRAGMENT_SHADER, fragment]]) {
      const s = gl.createShader(type);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
      gl.attachShader(p, s);
    }
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p));
    return p;
  };
  // One character's mesh: small triangles, each vertex on two joints.
  const vertices = TRIANGLES * 3;
  const pos = new Float32Array(vertices * 3), joints = new Uint8Array(vertices * 4), weights = new Float32Array(vertices * 4);
  for (let v = 0; v < vertices; ++v) {
    pos.set([Math.sin(v) * 0.5, Math.cos(v * 0.7) * 0.5, (v % 17) / 17], v * 3);
    joints.set([v % JOINTS, (v * 7) % JOINTS, 0, 0], v * 4);
    weights.set([0.6, 0.4, 0, 0], v * 4);
  }
  const vao = gl.createVertexArray();
  gl.bindVertexArray(vao);
  const buffer = (data, location, size, type, integer) => {
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(location);
    if (integer) gl.vertexAttribIPointer(location, size, type, 0, 0);
    else gl.vertexAttribPointer(location, size, type, false, 0, 0);
  };
  buffer(pos, 0, 3, gl.FLOAT, false);
  buffer(joints, 1, 4, gl.UNSIGNED_BYTE, true);
  buffer(weights, 2, 4, gl.FLOAT, false);
  const rows = new Float32Array(CHARACTERS * JOINTS * 12);
  const pixel = new Uint8Array(4);
  const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];
  const measure = (frame) => {
    const times = [];
    for (let f = 0; f < FRAMES; ++f) {
      for (let i = 0; i < rows.length; i += 12) rows.set([1, 0, 0, Math.sin(f + i) * 0.1, 0, 1, 0, 0, 0, 0, 1, 0], i);
      const start = performance.now();
      gl.clear(gl.COLOR_BUFFER_BIT);
      frame();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      if (f >= WARM) times.push(performance.now() - start);
    }
    return { median: +quantile(times, 0.5).toFixed(2), p99: +quantile(times, 0.99).toFixed(2) };
  };
  const rowsProgram = program(rowsShader);
  const rowsAt = gl.getUniformLocation(rowsProgram, 'uJoints');
  const uniformRows = measure(() => {
    gl.useProgram(rowsProgram);
    for (let c = 0; c < CHARACTERS; ++c) {
      gl.uniform4fv(rowsAt, rows, c * JOINTS * 12, JOINTS * 12);
      gl.drawArrays(gl.TRIANGLES, 0, vertices);
    }
  });
  const textureProgram = program(textureShader);
  const firstAt = gl.getUniformLocation(textureProgram, 'uFirst');
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA32F, JOINTS * 3, CHARACTERS);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  const jointTexture = measure(() => {
    gl.useProgram(textureProgram);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, JOINTS * 3, CHARACTERS, gl.RGBA, gl.FLOAT, rows);
    for (let c = 0; c < CHARACTERS; ++c) {
      gl.uniform1i(firstAt, c);
      gl.drawArrays(gl.TRIANGLES, 0, vertices);
    }
  });
  // The uploads alone: the same frames with nothing drawn.
  const rowsUploadOnly = measure(() => {
    gl.useProgram(rowsProgram);
    for (let c = 0; c < CHARACTERS; ++c) gl.uniform4fv(rowsAt, rows, c * JOINTS * 12, JOINTS * 12);
  });
  const textureUploadOnly = measure(() => gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, JOINTS * 3, CHARACTERS, gl.RGBA, gl.FLOAT, rows));
  return { uniformRows, jointTexture, rowsUploadOnly, textureUploadOnly };
}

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
  // 4. The skinning's joint upload in this browser's WebGL 2: thirty characters of 40 joints
  // and 3,000 triangles each, their joints as uniform rows (three vec4 a joint, one upload a
  // character, as the renderer does) against one float texture for all (one upload a frame,
  // texelFetch in the vertex shader); new joints every frame, a pixel read back to finish it.
  figures.browserSkinningMs = await (await browser.newContext(PHONE)).newPage().then((p) => p.evaluate(skinningUploads));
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
// The browser driver's connections can hold the event loop open after the browser closed.
process.exit(0);
