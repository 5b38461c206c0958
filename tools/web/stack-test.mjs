// The browser build's start-up against the production back end as ./run server starts it (the
// page, the kit's posts and the creatives from one origin through HAProxy): the five posts
// reach the instances and are answered, the creatives come from nginx, the menu shows its
// cross-promotion, and the page's policy refuses nothing.
//   node stack-test.mjs --build BUILD_DIR --stack server/stack --page SITE_DIR --out DIR
// Exit 0: passed; 77: skipped (no browser, or no PostgreSQL, HAProxy or nginx); 1: failed.
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { arg, check, failures } from './cli.mjs';

let PHONE, launchBrowser, consoleOf, until, reachableCenterOf, startStack;
try {
  ({ PHONE, launchBrowser, consoleOf, until, reachableCenterOf, startStack } = await import('./harness.mjs'));
} catch (e) {
  console.log(`SKIPPED: the browser driver is not installed: ${String(e.message).split('\n')[0]}`);
  process.exit(77);
}

const out = arg('out');
mkdirSync(out, { recursive: true });

const KIT_POSTS = ['/zelk/fetchproject.php', '/zelk/fetchadplacements.php', '/cw/fetchServerAdIds.php',
                   '/marloads/scripts/fetchcpproject.php', '/marloads/scripts/fetchcpadurl.php'];

let browser;
let stack;
try {
  stack = startStack(arg('stack'), arg('build'), { ZELK_SITE: arg('page'), ZELK_ACCESS_LOG: '1' });
} catch (e) {
  console.log(`FAILED: ${e.message}`);
  process.exit(1);
}
if (stack.skipped) {
  console.log(`SKIPPED: the back end's services are not installed here: ${stack.skipped}`);
  process.exit(77);
}
const { url, dir } = stack;

try {
  try {
    browser = await launchBrowser();
  } catch (e) {
    console.log(`SKIPPED: the browser cannot start: ${String(e.message).split('\n')[0]}`);
    stack.stop();
    process.exit(77);
  }
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const log = consoleOf(page);
  const replies = [];
  page.on('response', (r) => {
    if (r.url().startsWith(url)) replies.push({ method: r.request().method(), path: new URL(r.url()).pathname, status: r.status() });
  });
  const failed = [];
  page.on('requestfailed', (r) => failed.push(`${r.method()} ${r.url()}: ${r.failure()?.errorText}`));

  await page.goto(`${url}/zelkora.html?seed=7`);
  await until(page, reachableCenterOf, 'Canvas/MainMenu/Play', 90000, 'the menu\'s Play button');
  // The menu's cross-promotion shows once its creatives are in.
  const shown = await log.waitFor(/CrossPromo ad displayed : VIDEO/, 20000).catch(() => '');
  check(Boolean(shown), `the menu shows a cross-promotion video from the stack's creatives (${shown})`);
  check(log.lines.some((l) => /CrossPromo ad displayed : ICON/.test(l)), 'the menu shows a cross-promotion icon');
  await page.screenshot({ path: join(out, 'stack-menu.png') });

  for (const path of KIT_POSTS) {
    const seen = replies.filter((r) => r.method === 'POST' && r.path === path);
    check(seen.length > 0 && seen.every((r) => r.status === 200),
          `${path} is answered (${seen.map((r) => r.status).join(', ') || 'never sent'})`);
  }
  const creatives = replies.filter((r) => r.path.startsWith('/marloads/ads/'));
  check(creatives.length > 0 && creatives.every((r) => r.status === 200),
        `the creatives are downloaded (${creatives.length}, statuses ${[...new Set(creatives.map((r) => r.status))].join(', ')})`);
  check(failed.length === 0, `no request fails${failed.length ? ': ' + failed[0] : ''}`);

  // The posts reached the instances (not the static edge), and the creatives came from nginx.
  await page.waitForTimeout(1200);  // nginx flushes its access log each second
  const instanceLog = readFileSync(join(dir, 'instances'), 'utf8').trim().split('\n')
    .map((l) => join(dir, `instance-${l.split(' ')[0]}.access.log`)).filter(existsSync)
    .flatMap((f) => readFileSync(f, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)));
  const served = KIT_POSTS.filter((p) => instanceLog.some((e) => e.method === 'POST' && e.path === p && e.status === 200));
  check(served.length === KIT_POSTS.length, `the instances answered the five posts (${served.length} of ${KIT_POSTS.length})`);
  const edge = existsSync(join(dir, 'nginx-access.log')) ? readFileSync(join(dir, 'nginx-access.log'), 'utf8') : '';
  check(/"GET \/marloads\/ads\/\S+ HTTP\/1\.1" 200 /.test(edge), 'nginx served the creatives');

  const errors = log.lines.filter((l) => /^pageerror|Aborted|RuntimeError/.test(l));
  check(errors.length === 0, `no script error in the page${errors.length ? ': ' + errors[0] : ''}`);
  const refused = log.lines.filter((l) => /Content Security Policy|Refused to/.test(l));
  check(refused.length === 0, `the page's security policy refuses nothing it loads${refused.length ? ': ' + refused[0] : ''}`);
  const network = log.lines.filter((l) => /Network error|HTTP [45]\d\d|request failed/i.test(l));
  check(network.length === 0, `the game reports no failed request${network.length ? ': ' + network[0] : ''}`);
  writeFileSync(join(out, 'console.txt'), log.lines.join('\n') + '\n');
} catch (e) {
  check(false, e.message);
} finally {
  if (browser) await browser.close();
  stack.stop();
}
console.log(`browser start-up against the production back end: ${failures ? failures + ' check(s) failed' : 'all checks passed'}`);
process.exit(failures ? 1 : 0);
