// The dashboard in headless chromium while the player asks the person in front of them along: the open
// feed shows the lines as the stream brings them, the people view open on "Following you" shows the new
// companion by itself, and a companion setting saved on the Settings view reaches the program and its file.
'use strict';
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const { origins, offOrigin, pageErrors, failed, ok, until, api, toasts, openView, newPage } = require('./page_kit');

const env = process.env;
const base = env.BASE;
origins.add(base);
const asked = 'Want to come along?';
const answer = "Sure, I'll come along. Lead the way.";

const started = (page, view) => until(() => page.evaluate((v) => document.body.dataset.started === '1' && document.querySelector('#view').dataset.view === v, view));
// The feed's lines as shown, newest first.
const feedLines = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#feed-lines .feed-line')).map(l => ({
  kind: (l.querySelector('.badge') || {}).textContent, text: (l.querySelector('.feed-text') || {}).textContent,
  who: (l.querySelector('a, b') || {}).textContent })));

async function scene(browser) {
  // Set up as done, so that no view gives way to the wizard.
  await api(base, '/api/setup', { done: true });
  if (!ok('the program knows the person in front of the player', await until(async () => ((await api(base, '/api/fw/npcs')).nearby || []).length >= 1, 60000))) return;

  // The people view, left open on those following the player before anyone does.
  const people = await newPage(browser);
  await people.goto(base + '/#npcs');
  await started(people, 'npcs');
  await people.selectOption('#view select[name="npc-filter"]', 'following');
  const nobody = await until(() => people.evaluate(() => {
    const pick = document.querySelector('#view select[name="npc-filter"]');
    const count = Array.from(document.querySelectorAll('#view p.dim')).map(p => p.textContent).find(t => / of \d+ people$/.test(t));
    return pick && pick.value === 'following' && document.activeElement !== pick && count && count.startsWith('0 of ') && count;
  }));
  ok('the people view on "Following you" lists nobody before the question', !!nobody, nobody);

  // The feed, open before the player speaks; a mark in the document shows it was never loaded again.
  const page = await newPage(browser);
  await page.goto(base + '/#feed');
  await started(page, 'feed');
  await page.evaluate(() => { window.sameDocument = true; });
  ok('the feed has no answer yet', !(await feedLines(page)).some(l => l.text === answer));
  const askedAt = Date.now();
  const said = await api(base, '/api/v1/dialogue/player', { text: asked });
  ok('the player\'s line is taken', said && said.ok === true, JSON.stringify(said));
  const shown = await until(async () => {
    const lines = await feedLines(page);
    const reply = lines.findIndex(l => l.text === answer), mine = lines.findIndex(l => l.kind === 'player' && l.text === asked);
    return reply >= 0 && mine >= 0 && { reply: lines[reply], mine: lines[mine], replyAt: reply, mineAt: mine };
  }, 60000);
  // A figure, not a check: how long the answer took to show in the open page.
  if (shown) console.log('# the answer showed in the feed ' + (Date.now() - askedAt) + ' ms after the player\'s line');
  const same = await page.evaluate(() => window.sameDocument === true && document.querySelector('#view').dataset.view === 'feed');
  ok('the player\'s line and the answer appear in the open feed without a reload', !!shown && same, JSON.stringify(await feedLines(page)));
  if (!shown) return;
  // Lines in the feed name who speaks to whom.
  const name = String(shown.reply.who).split(' → ')[0];
  ok('the answer is a speech line from the person to the player, without its thought, tone or action',
     shown.reply.kind === 'speech' && name !== 'Jason' && shown.reply.who === name + ' → Jason', JSON.stringify(shown.reply));
  ok('the player\'s line goes to that person', shown.mine.who === 'Jason → ' + name, JSON.stringify(shown.mine));
  ok('newest first: the answer above the player\'s line', shown.replyAt < shown.mineAt, JSON.stringify(shown));

  // The people view brings the new companion in its own refresh.
  const listed = await until(async () => {
    await people.clock.runFor(5000);
    return people.evaluate(() => ({ names: Array.from(document.querySelectorAll('#view .person-name')).map(n => n.textContent),
      links: Array.from(document.querySelectorAll('#view a.person-name')).map(a => decodeURIComponent(a.getAttribute('href'))),
      filter: document.querySelector('#view select[name="npc-filter"]').value })).then(r => r.names.length > 0 && r);
  }, 60000);
  // A person may get a surname from their biography meanwhile; the first name stays.
  const first = (n) => String(n).split(' ')[0];
  const followers = (await api(base, '/api/fw/npclist')).filter(p => p.following);
  ok('the program has the person the answer came from as the one follower', followers.length === 1 && first(followers[0].name) === first(name),
     JSON.stringify({ feed: name, followers: followers.map(p => [p.name, p.key]) }));
  ok('the open people view on "Following you" now lists just them, with a link to their page', !!listed && listed.filter === 'following'
     && listed.names.length === 1 && first(listed.names[0]) === first(name) && followers.length === 1
     && JSON.stringify(listed.links) === JSON.stringify(['#npc/' + followers[0].key]), JSON.stringify(listed));
  ok('without a reload', await people.evaluate(() => document.querySelector('#view').dataset.view === 'npcs'));

  // A companion setting saved on the Settings view.
  await openView(page, '#settings');
  const field = page.locator('#view input[data-key="formation_spacing"]');
  const before = Number(await field.inputValue());
  const spacing = before === 3.5 ? 4.5 : 3.5;
  await field.fill(String(spacing));
  const [sent] = await Promise.all([page.waitForRequest((r) => r.url().endsWith('/api/settings') && r.method() === 'POST'),
    page.getByRole('button', { name: 'Save', exact: true }).last().click()]);
  ok('Save sends the new spacing as a number', JSON.parse(sent.postData()).formation_spacing === spacing, sent.postData());
  ok('"Settings saved" is shown', await until(async () => (await toasts(page)).includes('Settings saved')), JSON.stringify(await toasts(page)));
  const file = path.join(env.PROGRAM_DIR, 'config.json');
  const kept = await until(() => { try { return JSON.parse(fs.readFileSync(file, 'utf8')).formation_spacing === spacing; } catch (e) { return false; } });
  ok('the program\'s config.json has it', kept, fs.existsSync(file) ? fs.readFileSync(file, 'utf8').slice(0, 400) : 'no file');
  const route = await api(base, '/api/v1/config?key=formation_spacing');
  ok('and the config route gives it', route && route.value === spacing, JSON.stringify(route));
  await page.close();
  await people.close();
}

(async () => {
  const browser = await chromium.launch({ executablePath: env.CHROMIUM, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    await scene(browser);
  } catch (e) {
    ok('the checks ran to the end', false, e.stack);
  } finally {
    ok('no request left the origin', offOrigin.length === 0, offOrigin.slice(0, 5).join(' '));
    ok('no script error and no alert on the page', pageErrors.length === 0, pageErrors.slice(0, 5).join('; '));
    await browser.close();
  }
  console.log('live dashboard: ' + failed() + ' failed');
  process.exit(failed() ? 1 : 0);
})();
