// The dashboard page in headless chromium with the browser's fake clock, against the real program: the
// one the simulated game started (BASE), then one this script starts, stops and starts again itself.
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const env = process.env;
const base = env.BASE;
const { origins, offOrigin, pageErrors, failed, ok, pause, until, api, text, toasts, redrawn, openView, newPage, freePort, logTail } = require('./page_kit');
origins.add(base);

async function withGame(browser) {
  const first = '00000002000000010000000000001001';
  // Set-up not done: the dashboard gives way to the wizard, another fragment stays.
  await api(base, '/api/setup', { done: false });
  let page = await newPage(browser);
  await page.goto(base + '/#log');
  await until(() => page.evaluate(() => document.body.dataset.started === '1'));
  ok('with set-up not done, #log stays the log', await page.evaluate(() => location.hash === '#log' && document.querySelector('#view').dataset.view === 'log'));
  await page.close();
  page = await newPage(browser);
  await page.goto(base + '/#overview');
  await until(() => page.evaluate(() => document.body.dataset.started === '1'));
  ok('with set-up not done, #overview switches to the wizard', await page.evaluate(() => location.hash === '#setup' && !!document.querySelector('.steps .current')));
  await page.getByRole('button', { name: 'Skip' }).click();
  ok('Skip finishes the set-up on the server', await until(async () => (await api(base, '/api/setup')).done === true));
  ok('and opens the dashboard', await until(() => page.evaluate(() => location.hash === '#overview' && document.querySelector('#view').dataset.view === 'overview')));

  // The status line while the simulated game plays.
  await page.clock.runFor(3000);
  ok('the status line reads "game connected"', await until(async () => (await text(page, '#status-text')) === 'game connected'), await text(page, '#status-text'));

  // While the game streams, the status line and the overview hold their answers and are sent what changed
  // (the snapshot's age at every poll); a package given to a person nearby shows on the open overview.
  await openView(page, '#overview');
  const polls = [];
  const onPoll = async (res) => {
    const u = new URL(res.url());
    if (u.searchParams.get('changes') !== '1' || !['/api/state', '/api/fw/overview'].includes(u.pathname)) return;
    const poll = { path: u.pathname, status: res.status(), held: res.request().headers()['if-none-match'] || '', body: null, bytes: 0, read: false };
    polls.push(poll);
    try { const t = res.status() === 200 ? await res.text() : ''; poll.bytes = t.length; poll.body = t ? JSON.parse(t) : null; } catch (e) { /* gone with a reload */ }
    poll.read = true;
  };
  page.on('response', onPoll);
  // One refresh of the overview: the page's clock moved on by its interval, then its poll answered.
  const overviewPolls = () => polls.filter(p => p.path === '/api/fw/overview');
  const refreshed = async (shown) => {
    for (let i = 0; i < 6; i++) {
      const had = overviewPolls().length;
      await page.clock.runFor(5000);
      await until(() => overviewPolls().length > had && overviewPolls()[had].read);
      if (await until(shown, 5000)) return true;
    }
    return false;
  };
  const near = ((await api(base, '/api/fw/npcs')).nearby || [])[0];
  const given = near && await api(base, '/api/fw/packages/add', { actor: near.UUID, name: 'e2e_errand', behaviour: 'none' });
  ok('a package is given to a person near the player', given && given.ok === true, JSON.stringify(given));
  const errand = () => page.evaluate(() => Array.from(document.querySelectorAll('#view td')).some(td => td.textContent.includes('e2e_errand (')));
  ok('the open overview shows it among the people nearby', await refreshed(errand));
  const plainBytes = JSON.stringify(await api(base, '/api/fw/overview')).length;
  const changed = overviewPolls().filter(p => p.status === 200 && p.body && p.body.full === false);
  ok('brought by an answer of what changed since the version the page held, a fraction of the whole',
     changed.length > 0 && changed.every(p => p.held === p.body.base && p.bytes < plainBytes) && changed.some(p => p.bytes * 4 < plainBytes)
     && changed.some(p => JSON.stringify(p.body.changes).includes('e2e_errand')), plainBytes + ' whole; ' + JSON.stringify(overviewPolls().map(p => [p.status, p.bytes, p.body && p.body.full])));
  const statePolls = polls.filter(p => p.path === '/api/state' && p.held);
  ok('the status line\'s polls too: 304 or what changed, once it held a version', statePolls.length > 0
     && statePolls.every(p => p.status === 304 || (p.body && p.body.full === false && p.body.base === p.held)),
     JSON.stringify(polls.filter(p => p.path === '/api/state').map(p => [p.status, p.bytes, p.body && p.body.full])));
  await api(base, '/api/fw/packages/remove', { actor: near && near.UUID, name: 'e2e_errand' });
  ok('and the package taken back goes from it', await refreshed(async () => !(await errand())));
  page.off('response', onPoll);
  // The people view: when the people around the player were last seen moves on with the game.
  await openView(page, '#npcs');
  const lastSeen = (key) => page.evaluate((k) => { const a = document.querySelector('#view a.person-name[href="#npc/' + k + '"]'); const tr = a && a.closest('tr'); return tr && tr.lastElementChild.textContent; }, key);
  const seenBefore = await until(() => lastSeen(first));
  const seenAfter = await until(async () => { await page.clock.runFor(5000); const t = await lastSeen(first); return t && t !== seenBefore && t; }, 60000);
  ok('the open people view shows the person near the player seen again', !!seenBefore && !!seenAfter && seenAfter > seenBefore, JSON.stringify([seenBefore, seenAfter]));

  // Every view by its fragment: its own content, or its name and its route's error in place.
  const views = await page.evaluate(() => Array.from(document.querySelectorAll('nav a')).map(a => [a.dataset.view, a.textContent.replace(/\d+$/, '').trim()]));
  ok('the navigation lists the 28 views', views.length === 28, views.length);
  const broken = [];
  for (const [id, name] of views) {
    if (!await openView(page, '#' + id)) { broken.push(id + ': never drawn'); continue; }
    const r = await page.evaluate(() => {
      const v = document.querySelector('#view');
      const failed = v.querySelector('.view-error');
      const parts = Array.from(v.querySelectorAll('.part-error')).filter(p => p.dataset.kind !== 'server').map(p => p.textContent);
      return { view: v.dataset.view, title: (v.querySelector('h2') || {}).textContent, failed: failed && failed.dataset.kind, why: failed && failed.textContent, parts };
    });
    if (r.view !== id || r.title !== name) broken.push(id + ': shows ' + r.view + ' / ' + r.title);
    else if (r.failed && r.failed !== 'server') broken.push(id + ': ' + r.why);
    for (const p of r.parts) broken.push(id + ' part: ' + p);
  }
  // The tabs of the voices page, each drawn from its own routes.
  for (const tab of ['designed', 'clone', 'gemini', 'game']) {
    await page.evaluate((t) => sessionStorage.setItem('cv-voice-tab', JSON.stringify(t)), tab);
    await openView(page, '#voices');
    const r = await page.evaluate(() => ({ active: (document.querySelector('#view .tabs a.active') || {}).textContent,
      failed: Array.from(document.querySelectorAll('#view .view-error, #view .part-error')).filter(e => e.dataset.kind !== 'server').map(e => e.textContent) }));
    if (!r.active || r.failed.length) broken.push('voices/' + tab + ': ' + (r.active || 'no tab') + ' ' + r.failed.join('; '));
  }
  ok('every view opens by its fragment, any failure being its route\'s', broken.length === 0, broken.join('; '));
  ok('no script error while drawing them', pageErrors.length === 0, pageErrors.join('; '));
  ok('the checklist card shows its name and its route\'s answer in place when the route is not there',
     await (async () => { await openView(page, '#overview'); return page.evaluate(() => {
       const todo = document.querySelector('[data-part="todo"]');
       const failed = document.querySelector('.part-error[data-part="Setup checklist"]');
       return !!todo || (failed && /404 page not found/.test(failed.textContent));
     }); })());
  for (const [tab, label] of [['voices', 'Voices'], ['traits', 'Traits'], ['memories', 'Memories & Thoughts'], ['actions', 'Actions'], ['bios', 'Character Bios'], ['meta', 'Meta Data']]) {
    await openView(page, '#npc/' + first + '/' + tab);
    const r = await page.evaluate(() => ({ tab: (document.querySelector('[data-tab]') || {}).dataset, active: (document.querySelector('.tabs a.active') || {}).textContent, failed: !!document.querySelector('.view-error') }));
    ok('#npc/<id>/' + tab + ' opens that tab', r.tab && r.tab.tab === tab && r.active === label && !r.failed, JSON.stringify(r));
  }

  // Names and feed lines with markup stay text.
  const evil = '<img src=x onerror=alert(1)>';
  await api(base, '/api/fw/persistent/persist', { id: first });
  const list = await api(base, '/api/fw/npclist');
  const person = list.find(p => p.uuid === first || p.key === first) || list.find(p => p.persistent);
  const edited = person && await api(base, '/api/fw/persistent/edit', { cv: person.cv_id, name: evil });
  ok('a person is renamed to markup through the program', edited && edited.ok === true, JSON.stringify(edited));
  await openView(page, '#npcs');
  const shown = await page.evaluate((e) => ({ names: Array.from(document.querySelectorAll('.person-name')).map(n => n.textContent), imgs: document.querySelectorAll('#view img').length }), evil);
  ok('the person named ' + evil + ' shows as text', shown.names.includes(evil) && shown.imgs === 0, JSON.stringify(shown));
  await openView(page, '#feed');
  await api(base, '/api/v1/mods/register', { name: 'Markup <b>mod</b>', version: '*grins* <img src=x onerror=alert(2)>' });
  const line = await until(() => page.evaluate(() => Array.from(document.querySelectorAll('.feed-text')).map(t => t.textContent).find(t => t.includes('Markup'))));
  ok('a feed line with markup from the stream shows as text', line === 'Mod connected: Markup <b>mod</b> grins <img src=x onerror=alert(2)>'
     && await page.evaluate(() => !document.querySelector('#feed-lines img, .feed-text b')), line);
  ok('its text between asterisks styled as roleplay, still text', await page.evaluate(() =>
    Array.from(document.querySelectorAll('.feed-text .rp')).some(e => e.textContent === 'grins' && e.children.length === 0)));

  // The manual: rendered from its Markdown, its curl examples runnable on this origin, HTML in it as text.
  await openView(page, '#apidoc');
  ok('the manual is rendered with its headings', await page.evaluate(() => document.querySelectorAll('#view .manual h2, #view .manual h3').length >= 5));
  await page.locator('button.run-example').first().click();
  const answer = await until(() => page.evaluate(() => { const o = document.querySelector('.example-out'); return o && !o.hidden && o.textContent; }));
  ok('its first example runs against the program', /^200 .*"name":"Corvane API"/.test(answer || ''), answer);
  await page.route('**/api/fw/apidoc', (r) => r.fulfill({ status: 200, contentType: 'text/markdown', body:
    '# Title <img src=x onerror=alert(3)>\n\nA <script>alert(4)</script> paragraph with `<b>code</b>` and [a link](javascript:alert(5)).\n\n- item <i>x</i>\n' }));
  await openView(page, '#overview');
  await openView(page, '#apidoc');
  const manual = await page.evaluate(() => { const m = document.querySelector('#view .manual'); return m && { text: m.textContent, bad: m.querySelectorAll('img, script, i, b').length, js: Array.from(m.querySelectorAll('a')).filter(a => /^javascript:/i.test(a.getAttribute('href') || '')).length }; });
  ok('the manual\'s renderer keeps HTML as text', manual && manual.bad === 0 && manual.js === 0 && manual.text.includes('<script>alert(4)</script>') && manual.text.includes('<img src=x onerror=alert(3)>'), JSON.stringify(manual));
  await page.unroute('**/api/fw/apidoc');

  // Clearing people: nothing is sent for an empty selection; the count comes back as "Cleared N".
  await openView(page, '#npcs');
  await page.evaluate(() => { sessionStorage.setItem('cv-npc-selecting', 'true'); sessionStorage.removeItem('cv-sel-people'); draw(false); });
  await until(() => page.evaluate(() => !!Array.from(document.querySelectorAll('#view button')).find(b => b.textContent === 'Clear selected')));
  const clears = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/fw/npcs/clear')) clears.push(JSON.parse(r.postData())); });
  await page.getByRole('button', { name: 'Clear selected', exact: true }).click();
  ok('clearing with nobody selected says "Nobody selected" and sends nothing', await until(async () => (await toasts(page)).includes('Nobody selected')) && clears.length === 0, JSON.stringify(clears));
  const victim = (await api(base, '/api/fw/npclist')).find(p => !p.persistent);
  await page.locator('#view tbody tr', { hasText: victim.name }).first().click();
  await until(() => page.evaluate(() => document.querySelectorAll('#view tr.sel').length === 1));
  let confirmText = '';
  page.once('dialog', (d) => { confirmText = d.message(); });
  await page.getByRole('button', { name: 'Clear selected', exact: true }).click();
  ok('the confirmation names the number selected and says companions stay', await until(() => confirmText.includes('1 selected') && confirmText.includes('companions with the player stay')), confirmText);
  ok('clearing one selected person sends its key and shows "Cleared 1"', await until(async () => (await toasts(page)).includes('Cleared 1'))
     && clears.length === 1 && JSON.stringify(clears[0]) === JSON.stringify({ mode: 'keys', keys: [victim.key] }), JSON.stringify(clears));

  // Bulk voice deletion: the reply's counts by kind, "Nothing to delete" when all are 0.
  await page.evaluate(() => { sessionStorage.setItem('cv-voice-tab', '"game"'); sessionStorage.removeItem('cv-sel-voices'); });
  await openView(page, '#voices');
  const hash = await until(() => page.evaluate(() => (document.querySelector('#view .voice-hash') || {}).textContent));
  ok('the game voices of the people nearby are listed', !!hash);
  if (hash) {
    await page.locator('#view tbody tr', { hasText: hash }).first().click();
    await until(() => page.evaluate(() => document.querySelectorAll('#view tr.sel').length === 1));
    const [cleared] = await Promise.all([page.waitForResponse((r) => r.url().endsWith('/api/voices/bulk-delete')), page.getByRole('button', { name: 'Clear overrides of the selected' }).click()]);
    const none = await cleared.json();
    ok('clearing overrides that are not there shows "Nothing to delete"', Object.values(none.done).every(n => n === 0) && await until(async () => (await toasts(page)).includes('Nothing to delete')), JSON.stringify(none));
    await page.locator('#view tbody tr', { hasText: hash }).first().click();
    await until(() => page.evaluate(() => document.querySelectorAll('#view tr.sel').length === 1));
    const [reset] = await Promise.all([page.waitForResponse((r) => r.url().endsWith('/api/voices/bulk-delete')), page.getByRole('button', { name: 'New voices for their people' }).click()]);
    const people = (await reset.json()).done.people;
    ok('giving their people new voices shows how many', people >= 1 && await until(async () => (await toasts(page)).includes(people + ' people get a new voice')), JSON.stringify(await toasts(page)));
  }

  // A focused field holds the soft refresh of the dashboard until it loses the focus.
  await openView(page, '#overview');
  await page.evaluate(() => { document.querySelector('#view').firstChild.dataset.marked = '1'; });
  await page.focus('#view select[name="language"]');
  await api(base, '/api/v1/mods/register', { name: 'FocusProbeMod', version: '1' });
  const refreshes = [];
  const onOverview = (r) => { if (r.url().includes('/api/fw/overview')) refreshes.push(r); };
  page.on('request', onOverview);
  await page.clock.runFor(16000);
  // A refresh asks for its data from within the timer, so its request has been seen by the next round trip.
  const held = await page.evaluate(() => document.querySelector('#view').firstChild.dataset.marked === '1' && !document.querySelector('#view').textContent.includes('FocusProbeMod'));
  page.off('request', onOverview);
  ok('a focused field holds the soft refresh', held && refreshes.length === 0, refreshes.length + ' refreshes');
  await page.evaluate(() => document.activeElement.blur());
  await page.clock.runFor(5000);
  ok('and the refresh comes once it lost the focus', await until(() => page.evaluate(() => document.querySelector('#view').textContent.includes('FocusProbeMod'))));

  // 500 feed items and one more from the stream keep 500, the oldest dropped.
  for (let i = 0; i < 500; i++) await api(base, '/api/v1/mods/register', { name: 'FeedFiller' + i, version: '1' });
  await page.reload();
  await until(() => page.evaluate(() => document.body.dataset.started === '1'));
  const before = await page.evaluate(() => ({ n: feed.length, first: feed[0].id, second: feed[1].id, badge: document.querySelector('#b-feed').textContent }));
  ok('the page starts with the 500 items kept', before.n === 500 && before.badge === '500', JSON.stringify(before));
  await api(base, '/api/v1/mods/register', { name: 'OneMore', version: '1' });
  const after = await until(() => page.evaluate(() => feed[feed.length - 1].text.includes('OneMore') && { n: feed.length, first: feed[0].id, badge: document.querySelector('#b-feed').textContent }));
  ok('one more from the stream keeps 500 and drops the oldest', after && after.n === 500 && after.first === before.second && after.badge === '500', JSON.stringify(after));

  // A server error reaches the user with the server's text.
  await openView(page, '#triggers');
  await page.fill('input[name="trigger-file"]', 'half.yaml');
  await page.fill('textarea[name="trigger-yaml"]', 'name: half\neventCriteria:\n  eventType: gunfire\n');
  await page.getByRole('button', { name: 'Save', exact: true }).first().click();
  ok('an error toast carries the server\'s text', await until(async () => (await toasts(page)).includes('response.type is required')), JSON.stringify(await toasts(page)));

  // Settings: Save sends the memory weights as one object and the world events switched off as a list.
  await openView(page, '#settings');
  await page.uncheck('input[data-world-event="player_crash"]');
  await page.fill('input[data-weight="semantic"]', '0.5');
  const [saved] = await Promise.all([page.waitForRequest((r) => r.url().endsWith('/api/settings') && r.method() === 'POST'), page.getByRole('button', { name: 'Save', exact: true }).last().click()]);
  const body = JSON.parse(saved.postData());
  ok('Settings Save sends mem_weights with the six weights', JSON.stringify(Object.keys(body.mem_weights)) === JSON.stringify(['semantic', 'temporal', 'actor', 'emotional', 'location', 'keyword'])
     && body.mem_weights.semantic === 0.5 && Object.values(body.mem_weights).every(v => typeof v === 'number'), JSON.stringify(body.mem_weights));
  ok('and world_events_off with the switch turned off', JSON.stringify(body.world_events_off) === '["player_crash"]', JSON.stringify(body.world_events_off));
  ok('switches as booleans and numbers as numbers', typeof body.stealth === 'boolean' && typeof body.nearby_radius === 'number' && typeof body.key_menu === 'number', JSON.stringify([body.stealth, body.nearby_radius, body.key_menu]));
  const stored = await until(async () => { const s = await api(base, '/api/settings'); return s.mem_weights.semantic === 0.5 && JSON.stringify(s.world_events_off) === '["player_crash"]' && s; });
  ok('which the program keeps', !!stored);
  ok('with "Settings saved" shown', await until(async () => (await toasts(page)).includes('Settings saved')));

  // Figures, not checks: what an idle dashboard asks of the program in a minute of its clock.
  await openView(page, '#overview');
  const seen = [];
  // Only requests seen starting are waited for: one still on its way from the view before ends in here too.
  const open = new Set();
  const started = (r) => { if (!r.url().endsWith('/api/stream')) { open.add(r); seen.push(r); } };
  const settled = (r) => { open.delete(r); };
  page.on('request', started); page.on('requestfinished', settled); page.on('requestfailed', settled);
  for (let t = 0; t < 60000; t += 1000) { await page.clock.runFor(1000); await until(() => open.size === 0, 10000); }
  page.off('request', started); page.off('requestfinished', settled); page.off('requestfailed', settled);
  const byPath = {};
  for (const r of seen) {
    const p = new URL(r.url()).pathname, t = r.timing();
    const row = byPath[p] || (byPath[p] = { n: 0, ms: 0 });
    row.n++; row.ms += Math.max(0, t.responseStart - t.requestStart);
  }
  console.log('# idle dashboard, one minute: ' + seen.length + ' requests; ' + Object.entries(byPath).map(([p, r]) => p + ' x' + r.n + ' ' + (r.ms / r.n).toFixed(1) + ' ms each').join(', '));

  // A request the model holds past 90 s.
  await openView(page, '#providers');
  await page.locator('button.role-test').first().click();
  ok('the held role test reached the model test server', await until(async () => {
    const seen = await api('http://127.0.0.1:' + env.MODEL_PORT, '/_control/requests');
    return seen.some(r => String(r.body || '').includes('Reply with exactly: Corvane OK'));
  }, 60000));
  await page.clock.runFor(90500);
  ok('a request held past 90 s shows "No answer after 90 s …"', await until(async () => (await toasts(page)).includes('No answer after 90 s (is Corvane.exe running? see the Log page)')), JSON.stringify(await toasts(page)));

  // The set-up wizard through its four steps with the test server's provider.
  await api(base, '/api/setup', { done: false });
  await page.reload();
  await until(() => page.evaluate(() => document.body.dataset.started === '1'));
  await openView(page, '#setup');
  await page.getByRole('button', { name: 'Set up' }).click();
  await page.locator('.choice', { hasText: /^Local$/ }).click();
  await until(() => page.evaluate(() => !!document.querySelector('input[name="wiz-model"]')));
  await page.fill('input[name="wiz-key"]', 'sk-e2e-0123456789');
  await page.getByRole('button', { name: 'Next' }).click();
  ok('a model name left empty is refused', await until(async () => (await toasts(page)).includes('Type the model name.')));
  await page.fill('input[name="wiz-model"]', 'wizard-model');
  await page.getByRole('button', { name: 'Next' }).click();
  await until(() => page.evaluate(() => (document.querySelector('.steps .current') || {}).textContent === '3. Voices'));
  const roles = (await api(base, '/api/providers')).roles;
  const moved = roles.filter(r => r.name !== 'decisions');
  ok('every role but decisions goes to that provider with the one model at its default temperature',
     moved.every(r => r.provider === 'local' && r.models.length === 1 && r.models[0].name === 'wizard-model'
                      && r.models[0].temperature === ((r.default.models || [])[0] || { temperature: 0.7 }).temperature && r.max_tokens === r.default.max_tokens)
     && roles.find(r => r.name === 'decisions').models[0].name !== 'wizard-model', JSON.stringify(moved.filter(r => r.provider !== 'local' || r.models[0].name !== 'wizard-model').map(r => r.name)));
  await page.locator('.choice', { hasText: /^OpenAI-compatible$/ }).click();
  const [tts] = await Promise.all([page.waitForRequest((r) => r.url().endsWith('/api/tts')), page.getByRole('button', { name: 'Next' }).click()]);
  ok('the OpenAI-compatible engine without a key asks for the "kokoro" provider', JSON.stringify(JSON.parse(tts.postData())) === JSON.stringify({ engine: 'openai', provider: 'kokoro', model: '', key: '', cloning: true }), tts.postData());
  await until(() => page.evaluate(() => (document.querySelector('.steps .current') || {}).textContent === '4. Keybinds'));
  await page.focus('input[data-key="key_talk"]');
  await page.keyboard.press('KeyT');
  const [keysSent] = await Promise.all([page.waitForRequest((r) => r.url().endsWith('/api/settings') && r.method() === 'POST'), page.getByRole('button', { name: 'Finish' }).click()]);
  const keys = JSON.parse(keysSent.postData());
  ok('Finish saves the six keys, the one pressed as its key code', JSON.stringify(Object.keys(keys).sort()) === JSON.stringify(['key_continue', 'key_game_menu', 'key_menu', 'key_phone', 'key_ptt', 'key_talk']) && keys.key_talk === 84, keysSent.postData());
  ok('and the set-up is done, the dashboard shown', await until(async () => (await api(base, '/api/setup')).done === true && await page.evaluate(() => document.querySelector('#view').dataset.view === 'overview')));
  ok('the program speaks through that engine now', (await api(base, '/api/providers')).tts.engine === 'openai');
  await page.close();
}

// Every program this script starts ends with it, whatever happened.
const children = new Set();
process.on('exit', () => { for (const c of children) try { c.kill('SIGKILL'); } catch (e) { /* gone */ } });
function startSolo() {
  const child = spawn(env.PROGRAM, ['--dir', env.SOLO_DIR], { env: { ...env, CORVANE_RUNTIME_DIR: env.SOLO_RUNTIME }, stdio: ['ignore', 'ignore', 'ignore'] });
  children.add(child);
  const ended = new Promise((r) => child.on('exit', () => { children.delete(child); r(); }));
  return { child, ended };
}

async function alone(browser) {
  const port = await freePort();
  const root = 'http://127.0.0.1:' + port;
  origins.add(root);
  fs.writeFileSync(path.join(env.SOLO_DIR, 'config.json'), JSON.stringify({ port, setup_done: true, ai_on: true,
    providers: [{ id: 'local', name: 'Local', base_url: 'http://127.0.0.1:' + env.MODEL_PORT + '/v1', api_key: 'sk-e2e-0123456789', need_key: true, chat: true }],
    roles: { default: { provider: 'local', models: [{ name: 'e2e-model' }] }, UniversalTranslator: { provider: 'local', models: [{ name: 'e2e-model' }] },
             meta: { provider: 'local', models: [{ name: 'e2e-model' }] } } }));
  fs.mkdirSync(path.join(env.SOLO_DIR, 'i18n'), { recursive: true });
  fs.writeFileSync(path.join(env.SOLO_DIR, 'i18n', 'fr.json'), JSON.stringify({ 'Live Feed': 'Flux en direct', '# of # people': '# sur # personnes', NPCs: '<b>PNJ</b>' }));
  let solo = startSolo();
  const up = () => until(async () => (await api(root, '/api/state')).version, 30000);
  if (!ok('the program alone answers', await up())) { console.log(logTail(path.join(env.SOLO_DIR, 'logs', 'Corvane.log'))); return; }
  ok('German is chosen', (await api(root, '/api/language', { code: 'de' })).ok === true);

  // A language without a dictionary: batches of at most 120 strings; the raw-data views are left alone.
  const page = await newPage(browser);
  const batches = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/i18n/translate')) batches.push(JSON.parse(r.postData()).strings); });
  const streams = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/stream')) streams.push(r); });
  await page.goto(root + '/#settings');
  await until(() => page.evaluate(() => document.body.dataset.started === '1' && document.querySelector('#view').dataset.view === 'settings'));
  ok('the texts show in English first, the batch waiting 400 ms', (await text(page, '#view h2')) === 'Settings' && batches.length === 0, batches.length);
  await page.clock.runFor(399);
  await pause(300);
  ok('and none is sent before', batches.length === 0, batches.length);
  for (let i = 0; i < 12 && !(batches.length >= 2); i++) { await page.clock.runFor(1000); await pause(300); }
  ok('a language without a dictionary sends the page\'s texts in batches', batches.length >= 2, batches.length);
  ok('of at most 120 strings', batches.length > 0 && batches.every(b => b.length > 0 && b.length <= 120), JSON.stringify(batches.map(b => b.length)));
  ok('with the numbers cut out', batches.flat().every(s => !/\d/.test(s)), batches.flat().filter(s => /\d/.test(s)).slice(0, 3).join(' | '));
  const sent = batches.length;
  await openView(page, '#feed');
  await openView(page, '#log');
  for (let i = 0; i < 8; i++) { await page.clock.runFor(1000); await pause(200); }
  const later = batches.slice(sent).flat();
  const logText = await text(page, '#log-lines');
  ok('the raw-data views are left untranslated', logText && !later.some(s => /Plugin on|Dashboard running|starting in/.test(s)), later.filter(s => /Plugin on|Dashboard running|starting in/.test(s)).slice(0, 3).join(' | '));

  // A language with a dictionary: its strings in place at once, counts put back, its texts as text.
  await api(root, '/api/language', { code: 'fr' });
  const fr = await newPage(browser);
  await fr.goto(root + '/#npcs');
  await until(() => fr.evaluate(() => document.body.dataset.started === '1' && document.querySelector('#view').dataset.view === 'npcs'));
  const french = await until(() => fr.evaluate(() => {
    const nav = Array.from(document.querySelectorAll('nav a span')).map(e => e.textContent);
    const count = Array.from(document.querySelectorAll('#view p.dim')).map(e => e.textContent).find(t => t.includes('personnes'));
    return nav.includes('Flux en direct') && count && { nav: nav.slice(0, 3), count, title: document.querySelector('#view h2').textContent, bold: document.querySelectorAll('#view h2 b').length };
  }), 10000);
  ok('the dictionary\'s strings are in place at once', !!french, JSON.stringify(french));
  ok('with the counts put back in order', french && french.count === '0 sur 0 personnes', french && french.count);
  ok('and a translation with markup shown as text', french && french.title === '<b>PNJ</b>' && french.bold === 0, JSON.stringify(french));
  await fr.close();

  // The program stopped: the status line, then a change with the browser's reason.
  solo.child.kill('SIGTERM');
  await solo.ended;
  ok('the stream notices the program went', await until(() => page.evaluate(() => stream === null)));
  await page.clock.runFor(3000);
  ok('with the program stopped the status line reads "Corvane not running"', await until(async () => (await text(page, '#status-text')) === 'Corvane not running'), await text(page, '#status-text'));
  await page.click('#ai-switch');
  const refused = await until(async () => (await toasts(page)).find(t => t.startsWith("Corvane.exe isn't answering: ")));
  ok('a change shows "Corvane.exe isn\'t answering: " and the browser\'s reason', refused && refused.length > "Corvane.exe isn't answering: ".length, refused);

  // Started again: the stream comes back 3 s after its last try, not before. That try failed while
  // the program was down, at the 3 s step above.
  solo = startSolo();
  if (!ok('the program starts again on its port', await up())) {
    console.log(logTail(path.join(env.SOLO_DIR, 'logs', 'Corvane.log')));
    return;
  }
  const tries = streams.length;
  await page.clock.runFor(2900);
  ok('the stream waits for its timer', await page.evaluate(() => stream === null) && streams.length === tries, streams.length - tries);
  await page.clock.runFor(100);
  ok('the stream is opened again 3 s on', await until(() => streams.length > tries && page.evaluate(() => stream && stream.readyState === 1)), streams.length - tries);
  await api(root, '/api/v1/mods/register', { name: 'BackAgain', version: '2' });
  ok('and brings the feed again', await until(() => page.evaluate(() => feed.some(i => i.text.includes('BackAgain')))));
  await page.close();
  solo.child.kill('SIGTERM');
  await solo.ended;
}

(async () => {
  if (env.ONLY_CHECKLIST) { const browser = await chromium.launch({ executablePath: env.CHROMIUM, args: ['--no-sandbox'] }); await checklistAndPack(browser); await browser.close(); console.log('dashboard browser: ' + failed() + ' failed'); process.exit(failed() ? 1 : 0); }
  if (env.ONLY_ALONE) { const browser = await chromium.launch({ executablePath: env.CHROMIUM, args: ['--no-sandbox'] }); await alone(browser); await browser.close(); console.log('dashboard browser: ' + failed() + ' failed'); process.exit(failed() ? 1 : 0); }
  const browser = await chromium.launch({ executablePath: env.CHROMIUM, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    await withGame(browser);
    await alone(browser);
    await checklistAndPack(browser);
    await knowledgeWhyChecks(browser);
  } catch (e) {
    ok('the checks ran to the end', false, e.stack);
  } finally {
    ok('no request left the origin', offOrigin.length === 0, offOrigin.slice(0, 5).join(' '));
    ok('no script error and no alert on the page', pageErrors.length === 0, pageErrors.slice(0, 5).join('; '));
    await browser.close();
  }
  console.log('dashboard browser: ' + failed() + ' failed');
  process.exit(failed() ? 1 : 0);
})();

// A program of its own for the checklist and the companion pack: a key missing for the dialogue role and
// borrowed by the decisions role, two game functions switched off (one named with markup), the pack off.
function startProgramIn(dir, runtime) {
  const child = spawn(env.PROGRAM, ['--dir', dir], { env: { ...env, CORVANE_RUNTIME_DIR: runtime }, stdio: ['ignore', 'ignore', 'ignore'] });
  children.add(child);
  const ended = new Promise((r) => child.on('exit', () => { children.delete(child); r(); }));
  return { child, ended };
}
function todoRows(page) { return page.evaluate(() => Array.from(document.querySelectorAll('[data-part="todo"] .todo-row')).map(r => ({
  id: r.dataset.id, done: r.dataset.done === '1', title: r.querySelector('.todo-title').textContent,
  buttons: Array.from(r.querySelectorAll('button')).map(b => b.textContent), key: (r.querySelector('input[type=password]') || {}).name || '' }))); }

async function checklistAndPack(browser) {
  const dir = path.join(path.dirname(env.SOLO_DIR), 'todo'), runtime = path.join(path.dirname(env.SOLO_DIR), 'todo-runtime');
  fs.mkdirSync(dir, { recursive: true });
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  fs.chmodSync(runtime, 0o700);
  const port = await freePort();
  const root = 'http://127.0.0.1:' + port;
  origins.add(root);
  const evilNative = '<img src=x onerror=alert(6)>';
  const model = 'http://127.0.0.1:' + env.MODEL_PORT + '/v1';
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({ port, setup_done: true, ai_on: true, almanac: false,
    providers: [{ id: 'local', name: 'Local', base_url: model, api_key: '', need_key: true, chat: true },
                { id: 'borrower', name: 'Borrower', base_url: model, api_key: '', need_key: true, chat: true, key_from: 'local' }],
    roles: { default: { provider: 'local', models: [{ name: 'e2e-model' }] }, decisions: { provider: 'borrower', models: [{ name: 'e2e-model' }] } },
    disabled_natives: [evilNative, 'SET_PED_FOO'] }));
  const prog = startProgramIn(dir, runtime);
  try {
    if (!ok('the checklist\'s program answers', await until(async () => (await api(root, '/api/state')).version, 30000))) {
      console.log(logTail(path.join(dir, 'logs', 'Corvane.log')));
      return;
    }
    const page = await newPage(browser);
    await page.goto(root + '/#overview');
    await until(() => page.evaluate(() => document.body.dataset.started === '1' && !!document.querySelector('[data-part="todo"]')));
    const served = await api(root, '/api/fw/todo');
    let rows = await todoRows(page);
    ok('the checklist card draws the route\'s rows in its order', JSON.stringify(rows.map(r => r.id)) === JSON.stringify(served.map(r => r.id))
       && rows.every((r, i) => r.title === served[i].title), JSON.stringify(rows.map(r => r.id)));
    const left = served.filter(r => !r.done && !r.optional).length;
    ok('its heading counts the rows still to do', await text(page, '[data-part="todo"]').then(() => page.evaluate((n) =>
      Array.from(document.querySelectorAll('#view .card h3')).some(e => e.textContent === 'To do (' + n + ')'), left)), left);
    const natives = rows.find(r => r.id === 'natives');
    ok('a game function named with markup shows as text in its row', natives && natives.title.startsWith('Game functions switched off: ' + evilNative + ', SET_PED_FOO')
       && await page.evaluate(() => document.querySelectorAll('[data-part="todo"] img').length === 0), JSON.stringify(natives));
    ok('done rows with a place to change them keep their button', natives && natives.buttons.includes('Game safety')
       && (rows.find(r => r.id === 'chain') || { buttons: [] }).buttons.includes('Change'), JSON.stringify(rows.map(r => [r.id, r.buttons])));
    const llm = rows.find(r => r.id === 'llm'), decisions = rows.find(r => r.id === 'decisions');
    ok('a role whose provider borrows a key asks for the lender\'s key', llm && decisions && !llm.done && !decisions.done
       && llm.key === 'todo-key-local' && decisions.key === 'todo-key-local' && decisions.title === 'Decisions LLM: add your Local key', JSON.stringify([llm, decisions]));

    // The key field: saved for its provider, the card drawn again from the route.
    await page.locator('[data-id="llm"] input[type=password]').fill('sk-todo-0123456789');
    const [keyPost] = await Promise.all([page.waitForRequest((r) => r.url().endsWith('/api/providers/local') && r.method() === 'POST'),
      page.locator('[data-id="llm"] button', { hasText: 'Save key' }).click()]);
    ok('Save key sends the key to its provider', JSON.stringify(JSON.parse(keyPost.postData())) === JSON.stringify({ api_key: 'sk-todo-0123456789' }), keyPost.postData());
    rows = await until(async () => { const r = await todoRows(page); return r.find(x => x.id === 'llm' && x.done) && r; });
    ok('the dialogue row is done at once, named after its provider', rows && rows.find(r => r.id === 'llm').title === 'Dialogue LLM (Local)', JSON.stringify(rows && rows.find(r => r.id === 'llm')));
    ok('and so is the row that borrows that key, its field gone', rows && rows.find(r => r.id === 'decisions').done && rows.find(r => r.id === 'decisions').key === ''
       && rows.find(r => r.id === 'decisions').title === 'Decisions LLM (Local)', JSON.stringify(rows && rows.find(r => r.id === 'decisions')));
    ok('the program keeps the key', (await api(root, '/api/providers')).providers.find(p => p.id === 'local').api_key === '\u2022\u2022\u2022\u20226789');
    ok('the heading counts one row fewer', await page.evaluate((n) => Array.from(document.querySelectorAll('#view .card h3')).some(e => e.textContent === 'To do (' + n + ')'), left - 1), left - 1);

    // The Whisper button asks the route its label names. The real install would download; its reply
    // while another install runs stands in for it.
    const whisper = (rows || []).find(r => r.id === 'whisper');
    ok('the local Whisper row offers its install', whisper && whisper.title === 'Local Whisper for push-to-talk: not installed' && whisper.buttons.includes('Install Whisper'), JSON.stringify(whisper));
    const asked = [];
    await page.route('**/api/fw/whisper/**', (r) => { asked.push(r.request().method() + ' ' + new URL(r.request().url()).pathname); r.fulfill({ status: 409, contentType: 'application/json', body: '{"error":"already installing"}' }); });
    await page.locator('[data-id="whisper"] button', { hasText: 'Install Whisper' }).click();
    ok('Install Whisper posts the install and shows the server\'s answer', await until(async () => (await toasts(page)).includes('already installing'))
       && JSON.stringify(asked) === '["POST /api/fw/whisper/install"]', JSON.stringify(asked));
    await page.unroute('**/api/fw/whisper/**');

    // A link row opens its view; the settings' Clear empties the list, and the row goes.
    await page.locator('[data-id="chain"] button', { hasText: 'Change' }).click();
    ok('the save chain\'s Change opens the people with the persistent filter', await until(() => page.evaluate(() => location.hash === '#persistent'
       && document.querySelector('#view').dataset.view === 'npcs' && (document.querySelector('select[name="npc-filter"]') || {}).value === 'persistent')));
    await openView(page, '#overview');
    await until(() => page.evaluate(() => !!document.querySelector('[data-id="natives"] button')));
    await page.locator('[data-id="natives"] button', { hasText: 'Game safety' }).click();
    ok('Game safety opens the settings', await until(() => page.evaluate(() => document.querySelector('#view').dataset.view === 'settings' && !!document.querySelector('[data-part="natives"]'))));
    ok('which list the switched-off functions as text', await page.evaluate((e) => document.querySelector('[data-part="natives"] span').textContent.startsWith(e + ', SET_PED_FOO')
       && !document.querySelector('[data-part="natives"] img'), evilNative));
    await page.locator('[data-part="natives"] button', { hasText: 'Clear' }).click();
    ok('Clear says when it takes effect', await until(async () => (await toasts(page)).includes('Cleared: takes effect the next time the game starts')), JSON.stringify(await toasts(page)));
    ok('and the list is empty in the program', await until(async () => ((await api(root, '/api/settings')).disabled_natives || []).length === 0));
    await openView(page, '#overview');
    rows = await until(async () => { const r = await todoRows(page); return r.length && r; });
    ok('the natives row is gone from the card', rows && !rows.some(r => r.id === 'natives') && rows.some(r => r.id === 'chain'), JSON.stringify(rows && rows.map(r => r.id)));

    // The companion pack's box: its triggers, its switch sending "on", its state and error from the route.
    const packState = () => page.evaluate(() => { const b = document.querySelector('[data-part="almanac"]'); return b && {
      on: b.querySelector('input[name="almanac-on"]').checked, state: b.querySelector('.almanac-state').textContent,
      triggers: b.querySelector('.almanac-triggers').textContent, error: !!b.querySelector('.almanac-error') }; });
    await openView(page, '#triggers');
    const first = await api(root, '/api/fw/almanac');
    let box = await packState();
    ok('the pack box shows its seeded triggers and that it is off', first.triggers === 15 && box && !box.on && box.state === 'off'
       && box.triggers === first.triggers_on + ' of 15 on', JSON.stringify([first, box]));
    const [switched] = await Promise.all([page.waitForRequest((r) => r.url().endsWith('/api/fw/almanac') && r.method() === 'POST'), page.click('input[name="almanac-on"]')]);
    ok('switching it on sends "on"', JSON.stringify(JSON.parse(switched.postData())) === '{"on":true}', switched.postData());
    ok('which the program takes', await until(async () => (await api(root, '/api/fw/almanac')).on === true) && (await api(root, '/api/settings')).almanac === true);
    ok('and the box shows it switched on', await until(async () => { const b = await packState(); return b && b.on && b.state !== 'off'; }));
    ok('the supervisor starts the script', await until(async () => (await api(root, '/api/fw/almanac')).running === true, 90000), JSON.stringify(await api(root, '/api/fw/almanac')));
    await openView(page, '#triggers');
    ok('the box reads "running"', await until(async () => { const b = await packState(); return b && b.state === 'running'; }), JSON.stringify(await packState()));
    await page.click('input[name="almanac-on"]');
    ok('switching it off stops it at once, no error left', await until(async () => { const a = await api(root, '/api/fw/almanac'); return a.on === false && a.running === false && a.error === ''; }));
    box = await until(async () => { const b = await packState(); return b && b.state === 'off' && b; });
    ok('and the box says so', box && !box.on && !box.error, JSON.stringify(box));
    await plainViews(page, root);
    await knowledgeChecks(page, root);
    await geminiChecks(page, root);
    await recordingChecks(page, root);
    await priceChecks(page, root);
    await assetChecks(page, root);
    await page.close();
  } finally {
    prog.child.kill('SIGTERM');
    await prog.ended;
  }
}

// Views drawn from their routes' fields: the emote search with its female switch, and corrections.
async function plainViews(page, root) {
  await openView(page, '#emotes');
  const found = async (female) => {
    await page.fill('input[name="emote-query"]', 'binoculars');
    if (female) await page.check('input[name="emote-female"]'); else await page.uncheck('input[name="emote-female"]');
    const [res] = await Promise.all([page.waitForResponse((r) => r.url().includes('/api/emotes/search')), page.getByRole('button', { name: 'Search', exact: true }).click()]);
    await res.finished();
    return until(() => page.evaluate(() => { const t = document.querySelector('.emote-found'); return t && t.children.length && Array.from(t.querySelectorAll('td:first-child')).map(e => e.textContent).concat(['']); }));
  };
  const male = await found(false);
  ok('an emote search without the female switch finds the male-only emote', male && male.includes('Binoculars (Male)'), JSON.stringify(male));
  const female = await found(true);
  ok('with it, leaves the male-only emote out', female && !female.includes('Binoculars (Male)'), JSON.stringify(female));

  const fixRows = () => page.evaluate(() => Array.from(document.querySelectorAll('[data-part="emote-fixes"] tbody tr')).map(r => r.textContent));
  const firstEmote = await page.evaluate(() => { const r = document.querySelector('[data-part="emote-list"] tbody tr'); return r && { name: r.children[0].textContent, hash: r.children[2].textContent }; });
  await page.locator('[data-part="emote-list"] tbody tr').first().getByRole('button', { name: 'Mark wrong' }).click();
  ok('marking an emote wrong keeps it as a correction by you', await until(async () => (await fixRows()).some(t => t.includes(firstEmote.name) && t.includes('(wrong) by you')))
     && (await api(root, '/api/emotes/fixes')).some(f => f.hash === firstEmote.hash && f.fix && f.fix.wrong === true), JSON.stringify(await fixRows()));
  await page.fill('input[name="emote-fix-' + firstEmote.hash + '"]', 'Looking through binoculars');
  await page.uncheck('input[name="emote-wrong-' + firstEmote.hash + '"]');
  await page.locator('[data-part="emote-fixes"] tbody tr', { hasText: firstEmote.name }).getByRole('button', { name: 'Save' }).click();
  ok('a better name replaces the mark', await until(async () => { const f = (await api(root, '/api/emotes/fixes')).find(x => x.hash === firstEmote.hash);
    return f && f.fix && f.fix.name === 'Looking through binoculars' && !f.fix.wrong; }) && await until(async () => (await fixRows()).some(t => t.includes('Looking through binoculars by you'))));
  await page.locator('[data-part="emote-fixes"] tbody tr', { hasText: firstEmote.name }).getByRole('button', { name: 'Clear' }).click();
  ok('and Clear drops the correction', await until(async () => !(await api(root, '/api/emotes/fixes')).some(x => x.hash === firstEmote.hash && x.fix))
     && await until(async () => !(await fixRows()).some(t => t.includes(firstEmote.name))));
}

// Knowledge entries added, edited, refused, exported, imported and deleted through the page.
async function knowledgeChecks(page, root) {
  const stored = async () => (await api(root, '/api/fw/memory')).knowledge || [];
  const before = await stored();
  await openView(page, '#knowledge');
  await page.getByRole('button', { name: 'New entry' }).click();
  await until(() => page.evaluate(() => !!document.querySelector('input[name="kn-id"]') && document.querySelector('input[name="kn-id"]').value === ''));
  await page.fill('input[name="kn-id"]', 'e2e_harbour');
  await page.fill('input[name="kn-title"]', 'The harbour <b>strike</b>');
  await page.fill('textarea[name="kn-content"]', 'The dock workers are on strike.');
  await page.fill('input[name="kn-places"]', 'port, docks');
  await page.getByRole('button', { name: 'Add entry' }).click();
  let entry = await until(async () => (await stored()).find(e => e.id === 'e2e_harbour'));
  ok('an entry added on the page is stored with its fields', entry && entry.title === 'The harbour <b>strike</b>' && entry.content === 'The dock workers are on strike.'
     && JSON.stringify(entry.places) === '["port","docks"]' && entry.enabled === true && (await stored()).length === before.length + 1, JSON.stringify(entry));
  ok('and listed, its title as text', await until(() => page.evaluate(() => Array.from(document.querySelectorAll('[data-part="knowledge-list"] td')).some(td => td.textContent === 'The harbour <b>strike</b>')
     && !document.querySelector('[data-part="knowledge-list"] b'))));
  await redrawn(page, () => page.locator('[data-part="knowledge-list"] tbody tr', { hasText: 'The harbour' }).getByRole('button', { name: 'Edit' }).dispatchEvent('click'));
  await until(() => page.evaluate(() => document.querySelector('input[name="kn-id"]').value === 'e2e_harbour'));
  await page.fill('textarea[name="kn-content"]', 'The strike is over.');
  await redrawn(page, () => page.getByRole('button', { name: 'Save entry' }).dispatchEvent('click'));
  ok('editing replaces the entry in place', await until(async () => { const all = await stored(); const e = all.find(x => x.id === 'e2e_harbour');
    return e && e.content === 'The strike is over.' && all.length === before.length + 1 && JSON.stringify(e.places) === '["port","docks"]'; }));
  await page.fill('input[name="kn-condition"]', '(((');
  await page.getByRole('button', { name: 'Save entry' }).click();
  ok('a condition that does not parse is refused with the server\'s reason', await until(async () => (await toasts(page)).some(t => t.startsWith('e2e_harbour: condition: ')))
     && (await stored()).find(x => x.id === 'e2e_harbour').condition === '', JSON.stringify(await toasts(page)));

  const href = await page.evaluate(() => document.querySelector('a.knowledge-export').getAttribute('href'));
  const exported = href && href.startsWith('data:application/json') ? JSON.parse(decodeURIComponent(href.slice(href.indexOf(',') + 1))) : null;
  ok('Export offers the stored list as a file', exported && JSON.stringify(exported) === JSON.stringify(await stored()), href && href.slice(0, 80));
  const importing = [{ id: 'e2e_harbour', title: 'Harbour', content: 'Imported over it.', enabled: true }, { id: 'e2e_mall', title: 'Mall', content: 'The mall closes at nine.', enabled: true }];
  await page.setInputFiles('input[name="knowledge-import"]', { name: 'k.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(importing)) });
  ok('Import merges by id, the other entries kept', await until(async () => { const all = await stored();
    return all.length === before.length + 2 && all.find(x => x.id === 'e2e_harbour').content === 'Imported over it.' && all.some(x => x.id === 'e2e_mall')
      && before.every(b => all.some(x => x.id === b.id)); }), JSON.stringify((await stored()).map(e => e.id)));
  await until(() => page.evaluate(() => Array.from(document.querySelectorAll('[data-part="knowledge-list"] td')).some(td => td.textContent === 'Mall')));
  await page.locator('[data-part="knowledge-list"] tbody tr', { hasText: 'The mall closes' }).getByRole('button', { name: 'Delete' }).dispatchEvent('click');
  ok('Delete removes that entry only', await until(async () => { const all = await stored(); return !all.some(x => x.id === 'e2e_mall') && all.length === before.length + 1; }));
}

// Gemini voices picked for men and women, with the language, kept by the program.
async function geminiChecks(page, root) {
  const g = await api(root, '/api/voices/gemini');
  await page.evaluate(() => sessionStorage.setItem('cv-voice-tab', JSON.stringify('gemini')));
  await openView(page, '#voices');
  const added = (g.voices || []).find(v => !(g.male || []).includes(v.name));
  const dropped = (g.male || [])[0];
  if (!ok('the Gemini tab lists its voices and the men\'s pool', !!added && !!dropped && await until(() => page.evaluate(() => document.querySelectorAll('[data-part="gemini-voices"] tbody tr').length > 0)), JSON.stringify(g))) return;
  await setBox(page, 'input[name="gemini-male-' + added.name + '"]', true);
  await setBox(page, 'input[name="gemini-male-' + dropped + '"]', false);
  await page.fill('input[name="gemini-lang"]', 'fr');
  const engine = (await api(root, '/api/providers')).tts.engine;
  await page.getByRole('button', { name: 'Save', exact: true }).dispatchEvent('click');
  const after = await until(async () => { const a = await api(root, '/api/voices/gemini'); return a.lang === 'fr' && a; });
  ok('Save keeps the voices picked for men, the women\'s untouched', after && after.male.includes(added.name) && !after.male.includes(dropped)
     && JSON.stringify(after.female) === JSON.stringify(g.female), JSON.stringify(after && [after.male, after.female]));
  ok('and leaves the speech engine alone', (await api(root, '/api/providers')).tts.engine === engine);
}

// A switch set as a user would click it, whatever toast or header lies over it on the paused clock.
function setBox(page, sel, on) {
  return page.evaluate(([s, v]) => { const e = document.querySelector(s); if (e && e.checked !== v) e.click(); return !!e; }, [sel, on]);
}

// A 16-bit PCM WAV of silence, the given seconds at 16 kHz.
function silentWav(seconds) {
  const rate = 16000, data = rate * 2 * seconds, b = Buffer.alloc(44 + data);
  b.write('RIFF', 0); b.writeUInt32LE(36 + data, 4); b.write('WAVE', 8); b.write('fmt ', 12); b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(rate, 24); b.writeUInt32LE(rate * 2, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(data, 40);
  return b;
}

// A recording uploaded for a game voice, a file that is not one refused; the bulk plan lists the voice.
async function recordingChecks(page, root) {
  await page.evaluate(() => { sessionStorage.setItem('cv-voice-tab', JSON.stringify('clone')); sessionStorage.setItem('cv-clone-engine', JSON.stringify('elevenlabs')); });
  await openView(page, '#voices');
  await until(() => page.evaluate(() => !!document.querySelector('input[name="upload-key"]')));
  await page.evaluate(() => document.querySelectorAll('.toast').forEach(t => t.remove()));
  await page.fill('input[name="upload-key"]', 'game:0a1b2c3d');
  await page.setInputFiles('input[name="upload-file"]', { name: 'not.wav', mimeType: 'audio/wav', buffer: Buffer.from('this is no recording') });
  await page.getByRole('button', { name: 'Upload' }).dispatchEvent('click');
  ok('a file that is not a WAV is refused with the server\'s reason', await until(async () => (await toasts(page)).some(t => t.startsWith('needs a 16-bit PCM WAV'))), JSON.stringify(await toasts(page)));
  await page.fill('input[name="upload-key"]', 'game:0a1b2c3d');
  await page.setInputFiles('input[name="upload-file"]', { name: 'voice.wav', mimeType: 'audio/wav', buffer: silentWav(2) });
  await page.getByRole('button', { name: 'Upload' }).dispatchEvent('click');
  ok('a WAV uploaded for a game voice is kept as its recording', await until(async () => (await toasts(page)).some(t => /^Saved as upload-\d+\.wav$/.test(t))
     && ((await api(root, '/api/fw/voice-samples')).rows || []).some(r => r.key === 'game:0A1B2C3D' && Number(r.seconds) >= 1.9)), JSON.stringify(await toasts(page)));
  const row = await until(() => page.evaluate(() => { const r = Array.from(document.querySelectorAll('[data-part="bulk-plan"] tbody tr')).find(tr => tr.textContent.includes('0A1B2C3D')); return r && r.textContent; }));
  ok('the bulk plan lists that voice as needing more', row && row.includes('2.0 s of 5') && row.includes('needs more'), row);
  const [started] = await Promise.all([page.waitForRequest((r) => r.url().endsWith('/api/fw/voice-samples/bulk') && r.method() === 'POST'),
    page.getByRole('button', { name: 'Clone every ready voice' }).dispatchEvent('click')]);
  ok('bulk cloning is asked for with the engine picked', JSON.stringify(JSON.parse(started.postData())) === '{"provider":"elevenlabs"}', started.postData());
  ok('and, nothing being ready, clones none', await until(async () => (await toasts(page)).includes('Cloning 0 voices')) && (await api(root, '/api/fw/voice-samples/bulk')).total === 0, JSON.stringify(await toasts(page)));
}

// Speech prices per provider, kept by the program and used by its cost summary.
async function priceChecks(page, root) {
  await openView(page, '#calls');
  await page.evaluate(() => document.querySelectorAll('.toast').forEach(t => t.remove()));
  await page.fill('input[name="tts-price-elevenlabs"]', '30');
  await page.fill('input[name="tts-price-inworld"]', '10');
  await redrawn(page, () => page.getByRole('button', { name: 'Save prices' }).dispatchEvent('click'));
  const prices = () => api(root, '/api/calls/summary?window=0').then(s => JSON.stringify(s.tts_prices));
  ok('speech prices are kept per provider', await until(async () => (await prices()) === '{"elevenlabs":30,"inworld":10}'), await prices());
  await until(() => page.evaluate(() => document.querySelector('input[name="tts-price-inworld"]').value === '10'));
  await page.fill('input[name="tts-price-inworld"]', '');
  await redrawn(page, () => page.getByRole('button', { name: 'Save prices' }).dispatchEvent('click'));
  ok('and a price emptied becomes free, the others kept', await until(async () => (await prices()) === '{"elevenlabs":30,"inworld":0}'), await prices());
}

// Game assets: one list at a time, the filter across them, a template rendered.
async function assetChecks(page, root) {
  const a = await api(root, '/api/fw/assets');
  await page.evaluate(() => { sessionStorage.setItem('cv-asset-list', JSON.stringify('weather')); sessionStorage.removeItem('cv-asset-filter'); });
  await openView(page, '#assets');
  const place = (a.weather || [])[1];
  const shown = await until(() => page.evaluate(() => document.querySelectorAll('[data-part="asset-rows"] tbody tr').length));
  ok('the weather list shows the route\'s rows', place && shown === Math.min(500, a.weather.length), shown + ' of ' + (a.weather || []).length);
  // Enter commits the filter as a user does; a change sent by hand would come again from the browser when the
  // redraw takes the still focused field away, and that second redraw would replace the tester below.
  await redrawn(page, () => page.fill('input[name="asset-filter"]', place.id).then(() => page.press('input[name="asset-filter"]', 'Enter')));
  const filtered = await page.evaluate(() => Array.from(document.querySelectorAll('[data-part="asset-rows"] tbody tr')).map(r => r.textContent));
  const expected = a.weather.filter(p => JSON.stringify(p).toLowerCase().includes(place.id.toLowerCase())).length;
  ok('the filter keeps the rows that mention it', filtered.length === expected && filtered.every(t => t.toLowerCase().includes(place.id.toLowerCase())), filtered.length + ' vs ' + expected);
  await page.fill('input[name="decorator-test"]', 'Hello {{ player.name }}');
  await page.getByRole('button', { name: 'Render' }).dispatchEvent('click');
  const rendered = await until(() => page.evaluate(() => { const o = document.querySelector('.decorator-out'); return o && !o.hidden && o.textContent; }));
  const direct = await api(root, '/api/fw/decorators/test', { template: 'Hello {{ player.name }}', npc: '' });
  ok('the tester shows the rendered template', rendered && rendered === direct.text && !rendered.includes('{{'), rendered);
}

// Which knowledge entries apply, asked for a person of the game (not for an entry).
async function knowledgeWhyChecks(browser) {
  const people = await api(base, '/api/fw/npclist');
  const person = people.find(p => p.key);
  if (!ok('the game\'s program knows people to ask about', !!person)) return;
  const page = await newPage(browser);
  await page.goto(base + '/#knowledge');
  await until(() => page.evaluate(() => document.body.dataset.started === '1' && !!document.querySelector('select[name="knowledge-who"]')));
  await page.selectOption('select[name="knowledge-who"]', person.key);
  const [asked] = await Promise.all([page.waitForRequest((r) => r.url().includes('/api/fw/knowledge/why')), page.getByRole('button', { name: 'Explain' }).dispatchEvent('click')]);
  ok('Explain asks about the person picked', new URL(asked.url()).searchParams.get('id') === person.key, asked.url());
  const direct = await api(base, '/api/fw/knowledge/why?id=' + encodeURIComponent(person.key) + '&context=');
  const shown = await until(() => page.evaluate(() => { const w = document.querySelector('.knowledge-why'); return w && w.querySelector('tbody') && Array.from(w.querySelectorAll('tbody tr')).map(r => r.children[1].textContent); }));
  ok('and shows for every entry whether it applies', shown && JSON.stringify(shown) === JSON.stringify(direct.entries.map(e => e.applies ? 'yes' : 'no')), JSON.stringify([shown, direct.entries.length]));
  await page.close();
}
