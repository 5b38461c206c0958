// The maker's console in headless Chromium, as a studio uses it on a phone's screen: log in
// with the printed one-time password, add people, create a project from a settings record
// with its icon, upload its interstitial picture, write a promo text, preview, publish; the game
// then shows the new icon on its menu and the new promo text in its interstitial. A viewer
// changes nothing, another account's editor sees none of it, a change without its CSRF token is
// refused, and a promo text with markup shows as text. Against the production back end as
// ./run server starts it.
//   node console-test.mjs --build BUILD_DIR --stack server/stack --out DIR [--game ZELKORA]
// Exit 0: passed; 77: skipped (no browser, or no PostgreSQL, HAProxy or nginx); 1: failed.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { arg, check, failures } from './cli.mjs';

// The browser driver comes from npm (./run tests installs it with the browser build's tools).
let PHONE, launchBrowser, startStack;
try {
  ({ PHONE, launchBrowser, startStack } = await import('./harness.mjs'));
} catch (e) {
  console.log(`SKIPPED: the browser driver is not installed: ${String(e.message).split('\n')[0]}`);
  process.exit(77);
}

const out = arg('out');
mkdirSync(out, { recursive: true });
const run = (bin, args) => {
  const r = spawnSync(bin, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${bin} ${args.join(' ')}: ${r.stderr}${r.stdout}`);
  return r.stdout;
};

// The whole production back end (server/stack/start.sh): PostgreSQL, the catalogue imported,
// two zelkora-server instances behind HAProxy, nginx for the creatives.
const build = arg('build');
const stack = arg('stack');
let started;
try {
  started = startStack(stack, build, { ZELK_ACCESS_LOG: '0' });
} catch (e) {
  console.log(`FAILED: ${e.message}`);
  process.exit(1);
}
if (started.skipped) {
  console.log(`SKIPPED: the back end's services are not installed here: ${started.skipped}`);
  process.exit(77);
}
const { url, dir, stop: cleanUp } = started;
let browser;
const conninfo = readFileSync(join(dir, 'conninfo'), 'utf8').trim();
const server = join(build, 'server', 'zelkora-server');

try {
  const printed = readFileSync(join(dir, 'console-owner'), 'utf8');
  const password = (printed.match(/log in as owner with the one-time password (\S+)/) || [])[1];
  check(Boolean(password), `the first owner's one-time password is printed (${printed.trim().replace(/\S+$/, '…')})`);
  const other = run(server, ['first-owner', '--database', conninfo, '--login', 'olga',
                             '--signature', 'MWSIG-0d9e8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a39']);
  const olgaPassword = (other.match(/one-time password (\S+)/) || [])[1];

  try {
    browser = await launchBrowser();
  } catch (e) {
    console.log(`SKIPPED: the browser cannot start: ${String(e.message).split('\n')[0]}`);
    cleanUp();
    process.exit(77);
  }
  const person = async (login, pass) => {
    const context = await browser.newContext(PHONE);
    const page = await context.newPage();
    page.on('pageerror', (e) => check(false, `no script error on the console's pages (${e.message})`));
    await page.goto(url + '/console');
    await page.fill('#login', login);
    await page.fill('#password', pass);
    await Promise.all([page.waitForNavigation(), page.click('button:has-text("Log in")')]);
    return { context, page };
  };
  const shot = (page, name) => page.screenshot({ path: join(out, `console-${name}.png`), fullPage: true });

  // The owner logs in and adds an editor and a viewer.
  const login = await (await browser.newContext(PHONE)).newPage();
  await login.goto(url + '/console');
  await shot(login, 'login');
  const owner = await person('owner', password);
  check(owner.page.url().endsWith('/console/projects'), `the owner lands on the projects (${owner.page.url()})`);
  const cookies = await owner.context.cookies();
  const session = cookies.find((c) => c.name === 'zelk_console');
  check(session && session.httpOnly && session.sameSite === 'Strict', 'the session cookie is HttpOnly and SameSite=Strict');
  for (const [name, role] of [['eddie', 'editor'], ['vera', 'viewer']]) {
    await owner.page.goto(url + '/console/people');
    await owner.page.fill('#login', name);
    await owner.page.selectOption('#role', role);
    await owner.page.fill('#password', `${name}'s long password`);
    await Promise.all([owner.page.waitForNavigation(), owner.page.click('button:has-text("Add")')]);
  }
  check((await owner.page.textContent('main')).includes('vera'), 'the owner added an editor and a viewer');

  // The editor creates a project from a settings record, with its icon beside it.
  const eddie = await person('eddie', "eddie's long password");
  const record = JSON.parse(readFileSync(new URL('../../assets/Marlowood/Zelkora/ZelkSettings.json', import.meta.url)));
  Object.assign(record, { ProjectID: 1030, ProjectName: 'Zelkora Night', Icon: 'night.png', VideoAds: [], InterstitialAds: [],
                          PromoText_1: '', PromoText_2: '', PromoText_3: '' });
  const recordFile = join(dir, 'ZelkSettings.json');
  writeFileSync(recordFile, JSON.stringify(record));
  const iconFile = join(dir, 'night.png');
  run('convert', ['-size', '128x128', 'xc:#d01cc8', iconFile]);
  await eddie.page.setInputFiles('#record', recordFile);
  await eddie.page.setInputFiles('#files', iconFile);
  await Promise.all([eddie.page.waitForNavigation(), eddie.page.click('button:has-text("Create project")')]);
  check(eddie.page.url().includes('/console/projects/1030'),
        `the project is created (${eddie.page.url()}: ${await eddie.page.locator('.notice').textContent().catch(() => '')})`);
  const iconSrc = await eddie.page.getAttribute('table img', 'src');
  check(/^\/marloads\/ads\/1030\/[0-9a-f]{64}\.png$/.test(iconSrc || ''), `its icon is stored under its project (${iconSrc})`);

  // Its interstitial picture, at the size the interstitial's template shows.
  const pictureFile = join(dir, 'night-interstitial.png');
  run('convert', ['-size', '800x450', 'xc:#1c40d0', pictureFile]);
  await eddie.page.selectOption('#kind', '2');
  await eddie.page.setInputFiles('#creative', pictureFile);
  await Promise.all([eddie.page.waitForNavigation(), eddie.page.click('button:has-text("Upload")')]);
  const pictureRow = eddie.page.locator('table tr', { hasText: 'interstitial image' });
  const pictureSrc = await pictureRow.locator('img').getAttribute('src', { timeout: 2000 }).catch(() => null);
  check(/^\/marloads\/ads\/1030\/[0-9a-f]{64}\.png$/.test(pictureSrc || ''),
        `its interstitial picture is stored under its project (${pictureSrc || await eddie.page.locator('.notice').textContent().catch(() => '')})`);

  // A promo text with markup, saved in the draft, shows as text.
  const line = 'Ride at <b>night</b> & <script>alert(1)</script>';
  await eddie.page.fill('#promo', line);
  await Promise.all([eddie.page.waitForNavigation(), eddie.page.click('button:has-text("Save draft")')]);
  check((await eddie.page.inputValue('#promo')).trim() === line, 'the promo text comes back as typed');

  // 1001 promotes only the new game.
  await eddie.page.goto(url + '/console/projects/1001');
  for (const box of await eddie.page.$$('input[name=promote]')) await box.setChecked((await box.getAttribute('value')) === '1030');
  await eddie.page.setChecked('input[name=promoter]', true);
  await Promise.all([eddie.page.waitForNavigation(), eddie.page.click('button:has-text("Save draft")')]);
  await eddie.page.goto(url + '/console/projects/1001/preview?platform=Google');
  const replies = await eddie.page.textContent('main');
  check(replies.includes('{"Data":[{"Id":1030}]}'), 'the preview shows the promoted list the game would receive');
  const promo = await eddie.page.locator('.promo').first().textContent();
  check(promo === line, `the preview shows the markup as text (${promo})`);
  check(await eddie.page.locator('.promo b, .promo script').count() === 0, 'no element is made from the promo text');
  await shot(eddie.page, 'preview');

  // Publish: the new game first, then the one that promotes it.
  for (const id of [1030, 1001]) {
    await eddie.page.goto(`${url}/console/projects/${id}`);
    eddie.page.once('dialog', (d) => d.accept());
    await Promise.all([eddie.page.waitForNavigation(), eddie.page.click('button:has-text("Publish")')]);
    check((await eddie.page.textContent('.notice')).includes('published'), `project ${id} is published`);
  }
  await shot(eddie.page, 'project');
  const form = (fields) => new URLSearchParams(fields).toString();
  // Requests beside the page (its policy lets it fetch nothing), with the person's cookie.
  const ask = async (page, path, body) => {
    const r = await page.context().request.post(url + path, {
      data: body, headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, maxRedirects: 0 });
    return { status: r.status(), text: await r.text() };
  };
  // Every instance serves it within a second (the balancer takes turns between them).
  const publishedAt = Date.now();
  const kit = (path, fields) => fetch(url + path, { method: 'POST', body: form(fields),
                                                    headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }).then((r) => r.text());
  const promoFields = { ProjectId: 1001, Signature: record.UserSignature, Platform: 'Google', Brand: 'Oakhollow', Category: 'Casual' };
  let served = '';
  for (let seen = 0; Date.now() - publishedAt < 5000 && seen < 4;) {
    served = await kit('/marloads/scripts/fetchcpproject.php', promoFields);
    seen = served.includes(JSON.stringify(line).slice(1, -1)) ? seen + 1 : 0;
    if (seen < 4) await new Promise((r) => setTimeout(r, 20));
  }
  const took = Date.now() - publishedAt;
  check(served.includes(JSON.stringify(line).slice(1, -1)) && took < 1000,
        `every instance serves the new promo text within a second (${took} ms: ${served})`);
  const creatives = await kit('/marloads/scripts/fetchcpadurl.php',
                              { ProjectId1: 1030, Signature: record.UserSignature, Platform: 'Google', Count: 1 });
  const link = (JSON.parse(creatives).Data.find((c) => c.AdType === 1) || {}).FileLink;
  const download = link ? await fetch(`${url}/marloads/ads/${link}`) : null;
  check(download && download.ok && download.headers.get('content-type') === 'image/png',
        `the new icon downloads from the creative edge (${link}: ${download && download.status})`);
  // The game, started headless against the back end, shows the new icon on its menu's tile
  // (the only game 1001 promotes now); its picture is read where the tile stands.
  if (arg('game')) {
    const shotFile = join(out, 'game-menu.png');
    const game = spawnSync(arg('game'), ['--backend', url, '--fixed-dt', '0.0166667', '--frames', '400', '--screenshot', shotFile,
                                         '--screenshot-frame', '390', '--data-dir', join(dir, 'game-data')],
                           { encoding: 'utf8', timeout: 120000,
                             env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' } });
    const share = game.status === 0
      ? run('convert', [shotFile, '-crop', '130x130+69+234', '+repage', '-fuzz', '12%', '-fill', 'black', '+opaque', '#d01cc8',
                        '-fill', 'white', '-opaque', '#d01cc8', '-format', '%[fx:mean]', 'info:'])
      : `the game failed: ${game.stderr}`;
    check(Number(share) > 0.95, `the game's menu shows the new icon on its icon tile (${share} of the tile is its colour)`);

    // The same player then plays a level (the bot) and goes on to the next: leaving the win
    // brings the cross-promotion interstitial, which says in the log which game it shows and the
    // promo text a player reads on it. Its creatives are in the cache from the first run, so a
    // headless level (under a second) does not race their download.
    const playStarted = Date.now();
    const played = spawnSync(arg('game'), ['--headless', '--backend', url, '--fixed-dt', '0.0166667', '--autoplay', '--levels', '2',
                                           '--data-dir', join(dir, 'game-data')],
                             { encoding: 'utf8', timeout: 180000, env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } });
    const playSeconds = ((Date.now() - playStarted) / 1000).toFixed(1);
    const said = `${played.stdout}${played.stderr}`;
    const shown = said.split('\n').map((l) => l.match(/Showing the cross-promotion interstitial of "(.*)" with the promo text: (.*)$/))
      .filter(Boolean);
    check(shown.length > 0 && shown.every((m) => m[1] === 'Zelkora Night' && m[2] === line),
          `the game's interstitial shows the new game with the new promo text (${playSeconds} s: ${shown.map((m) => m[0]).join('; ') ||
            `none shown; the game ended with ${played.status}: ${said.split('\n').slice(-5).join(' | ')}`})`);
  }

  await eddie.page.goto(url + '/console/projects/1001/history');
  check((await eddie.page.textContent('main')).includes('Promotes: added 1030'), 'the history shows the change as a difference');
  await shot(eddie.page, 'history');

  // A change without its CSRF token is refused.
  const noToken = await ask(eddie.page, '/console/projects/1001/draft', form({ name: 'Hijacked', platform: 'Google' }));
  check(noToken.status === 403 && /CSRF/.test(noToken.text), `a change without its CSRF token is refused (${noToken.status})`);

  // A viewer sees, and changes nothing.
  const vera = await person('vera', "vera's long password");
  await vera.page.goto(url + '/console/projects/1001');
  check(await vera.page.locator('button:has-text("Save draft")').count() === 0, 'a viewer has no save button');
  check(await vera.page.locator('#name').isDisabled(), "a viewer's fields are read-only");
  const token = await vera.page.inputValue('input[name=csrf]');
  const forced = await ask(vera.page, '/console/projects/1001/draft', form({ name: 'By a viewer', platform: 'Google', csrf: token }));
  check(forced.status === 403, `a viewer's change is refused even with its token (${forced.status})`);
  await shot(vera.page, 'viewer');

  // Another account's editor sees none of these games.
  const olga = await person('olga', olgaPassword);
  const theirs = await olga.page.textContent('main');
  check(theirs.includes('Oak Tower') && !theirs.includes('Zelkora'), "another account's editor sees only their own games");
  const reached = await olga.page.goto(url + '/console/projects/1001');
  check(reached.status() === 404, `and cannot open another account's project (${reached.status()})`);
} catch (e) {
  check(false, `the console test ran through (${e.stack})`);
  for (const context of browser ? browser.contexts() : [])
    for (const page of context.pages()) await page.screenshot({ path: join(out, `console-failed-${browser.contexts().indexOf(context)}.png`), fullPage: true }).catch(() => {});
} finally {
  if (browser) await browser.close();
  cleanUp();
}
console.log(failures ? `${failures} check(s) failed` : 'every check passed');
process.exit(failures ? 1 : 0);
