// The world views against the program the simulated game started: the phone with a contact and a group
// chat, packages, memories, knowledge and the vision view.
'use strict';
const { api, openView } = require('./page_kit');
const { press, sent, toast, clearToasts, setBox, redrawn, ok, until } = require('./controls_kit');
const { first, second } = require('./controls_people');

const thread = async (base, id) => (await api(base, '/api/v1/phone/threads/' + encodeURIComponent(id))).messages || [];

async function phoneView(page, t) {
  const { base, rows } = t;
  // Reyes gives the player their number.
  await api(base, '/api/v1/relationships', { a: first, b: 'player', familiarity: 5, contact: true });
  const { key, name } = (await api(base, '/api/fw/npc?id=' + first)).record;
  await page.evaluate(() => sessionStorage.removeItem('cv-phone-thread'));
  await openView(page, '#phone');
  await until(() => page.evaluate((n) => document.querySelector('[data-part="phone-contacts"]').textContent.includes(n), name));
  await redrawn(page, () => page.locator('[data-part="phone-contacts"] tr', { hasText: name }).first().click());
  await page.fill('input[name="phone-text"]', 'You around tonight?');
  await redrawn(page, () => press(page, 'Send as the player'));
  ok('phone: a text sent as the player is in the thread', (await thread(base, key)).some(m => m.from === 'player' && m.text === 'You around tonight?'));
  await page.fill('input[name="phone-text"]', 'Who is this?');
  await redrawn(page, () => press(page, 'Send as them'));
  ok('phone: a text sent as the person is in the thread, unread', (await thread(base, key)).some(m => m.from === 'npc' && m.text === 'Who is this?' && !m.read)
     && await until(() => page.evaluate(() => document.querySelector('[data-part="phone-thread"]').textContent.includes('Who is this?'))));
  await redrawn(page, () => press(page, 'Mark read'));
  ok('phone: "Mark read" marks the thread read', await until(async () => (await thread(base, key)).every(m => m.read)) && (await api(base, '/api/v1/phone/contacts')).find(c => c.key === key).unread === 0);

  // Marisol, away from the player, gives her number too: a meeting planned with her, a Game Master text.
  await api(base, '/api/v1/relationships', { a: 'cv:cv-0042', b: 'player', familiarity: 5, contact: true });
  await openView(page, '#phone');
  await until(() => page.evaluate(() => document.querySelector('select[name="meet-contact"]').textContent.includes('Marisol')));
  await page.selectOption('select[name="meet-contact"]', 'cv:cv-0042');
  await page.fill('input[name="meet-place"]', 'the pier');
  const planned = await sent(page, rows, 'phone.meeting', () => press(page, 'Plan'));
  ok('phone: a meeting is planned with the contact, or the server says why not', planned.status === 200
     ? (await api(base, '/api/v1/phone/meetings')).some(m => m.key === 'cv:cv-0042') && !!await toast(page, 'Meeting with Marisol')
     : !!await toast(page, planned.reply.error), JSON.stringify(planned.reply));
  const refused = await sent(page, rows, 'phone.meeting', async () => { await page.selectOption('select[name="meet-contact"]', key); await press(page, 'Plan'); });
  ok('phone: a meeting with someone already with the player is refused with the server\'s reason', refused.status === 400 && !!await toast(page, refused.reply.error), JSON.stringify(refused.reply));
  await clearToasts(page);
  const gm = await sent(page, rows, 'phone.gamemaster', () => press(page, 'Game Master texts now'), 90000);
  ok('phone: "Game Master texts now" shows who texted, or the server\'s reason', gm.status === 200 ? !!await toast(page, gm.reply.contact ? 'A text from' : 'chose nobody')
     : !!await toast(page, gm.reply.error), JSON.stringify(gm.reply));

  // The group chat: its thread shown by its key, a text to it, then the group removed.
  await redrawn(page, () => page.locator('[data-part="phone-groups"] tr', { hasText: 'Dock crew' }).first().click());
  ok('phone: a group chat\'s thread opens', await until(() => page.evaluate(() => { const th = document.querySelector('[data-part="phone-thread"]');
    return th && th.dataset.thread === 'group:g1' && th.textContent.includes('Dock crew made the group'); })));
  await page.fill('input[name="phone-text"]', 'Shift starts at six');
  await redrawn(page, () => press(page, 'Send as the player'));
  ok('phone: a text to the group is in its thread', (await thread(base, 'group:g1')).some(m => m.from === 'player' && m.text === 'Shift starts at six'));
  await redrawn(page, () => page.locator('[data-part="phone-groups"] tr', { hasText: 'Dock crew' }).getByRole('button', { name: 'Remove' }).dispatchEvent('click'));
  ok('phone: a removed group chat is gone', !(await api(base, '/api/v1/phone/groups')).some(g => g.id === 'g1')
     && await page.evaluate(() => !document.querySelector('[data-part="phone-groups"]').textContent.includes('Dock crew')));
  await redrawn(page, () => page.locator('[data-part="phone-contacts"] tr', { hasText: name }).getByRole('button', { name: 'Remove' }).dispatchEvent('click'));
  ok('phone: a removed contact is gone', !(await api(base, '/api/v1/phone/contacts')).some(c => c.key === key)
     && await page.evaluate((n) => !document.querySelector('[data-part="phone-contacts"]').textContent.includes(n), name));
}

async function packagesView(page, t) {
  const { base } = t;
  await openView(page, '#packages');
  await page.selectOption('select[name="pkg-actor"]', second);
  await page.fill('input[name="pkg-name"]', 'e2e_wait');
  await page.selectOption('select[name="pkg-behaviour"]', 'hold');
  await page.fill('input[name="pkg-seconds"]', '600');
  await redrawn(page, () => press(page, 'Give'));
  const given = (await api(base, '/api/fw/packages')).find(p => p.name === 'e2e_wait');
  ok('packages: a package given on the page is on the person', given && given.behaviour === 'hold' && /s left$/.test(given.left), JSON.stringify(given));
  await redrawn(page, () => page.locator('#view tr', { hasText: 'e2e_wait' }).getByRole('button', { name: 'Remove' }).dispatchEvent('click'));
  ok('packages: and removed again, its row gone', !(await api(base, '/api/fw/packages')).some(p => p.name === 'e2e_wait')
     && await page.evaluate(() => !document.querySelector('#view').textContent.includes('e2e_wait')));
}

async function memoryView(page, t) {
  const { base, rows } = t;
  await openView(page, '#memory');
  await redrawn(page, () => page.selectOption('select[name="memory-who"]', second));
  await page.fill('input[name="memory-content"]', 'Brooks saw a yacht burn at the marina.');
  await redrawn(page, () => press(page, 'Add'));
  const mine = async () => api(base, '/api/fw/memory/npc?id=' + second);
  const added = (await mine()).find(m => m.content === 'Brooks saw a yacht burn at the marina.');
  ok('memory: a memory added on the page is stored for the person', !!added && await page.evaluate(() => document.querySelector('[data-part="memories"]').textContent.includes('yacht burn')));
  await page.fill('input[name="memory-query"]', 'yacht');
  await press(page, 'Search');
  ok('memory: the search lists what it recalls', await until(() => page.evaluate(() => document.querySelector('.memory-found').textContent.includes('yacht'))));
  await redrawn(page, () => page.locator('[data-part="memories"] tr', { hasText: 'yacht burn' }).getByRole('button', { name: 'Delete' }).dispatchEvent('click'));
  ok('memory: a deleted memory is gone', !(await mine()).some(m => m.id === added.id));
  const flushed = await sent(page, rows, 'memory.flush', () => press(page, 'Flush'));
  ok('memory: "Flush" closes the open segments', flushed.status === 200 && (await api(base, '/api/fw/memory')).status.open_segments.length === 0);

  // The embedding switch: asked after a confirmation, its outcome told when the job ends.
  let asked = '';
  page.once('dialog', (d) => { asked = d.message(); });
  const local = (await api(base, '/api/fw/embedding')).presets.find(p => p.provider === 'local');
  await page.locator('#view tr', { hasText: local.label }).getByRole('button', { name: 'Use' }).dispatchEvent('click');
  ok('memory: switching the embedding model asks first', await until(() => asked.includes('embedded again')), asked);
  let outcome;
  for (let i = 0; i < 120 && !outcome; i++) {
    await page.clock.runFor(1000);
    outcome = await until(async () => (await require('./page_kit').toasts(page)).find(t => /^Embedding model now |^The embedding switch failed/.test(t)), 500);
  }
  const job = (await api(base, '/api/fw/embedding')).job;
  ok('memory: and its outcome is told as the job ended', outcome && (job.state === 'done' ? outcome.startsWith('Embedding model now') : outcome.includes(job.error)), JSON.stringify([outcome, job]));
}

async function knowledgeExtras(page, t) {
  const { base, rows } = t;
  const stored = async () => (await api(base, '/api/fw/memory')).knowledge || [];
  const builtin = (await stored()).find(e => e.builtin);
  await openView(page, '#knowledge');
  await redrawn(page, () => press(page, 'New entry'));
  await page.fill('input[name="kn-id"]', builtin.id);
  await page.fill('input[name="kn-title"]', 'Not this one');
  await page.fill('textarea[name="kn-content"]', 'This must not replace the built-in entry.');
  await clearToasts(page);
  await press(page, 'Add entry');
  ok('knowledge: adding an entry with an id in use is refused, the entry left alone', !!await toast(page, 'exists already')
     && (await stored()).find(e => e.id === builtin.id).title === builtin.title);
  await redrawn(page, () => page.locator('[data-part="knowledge-list"] tr', { hasText: builtin.title }).getByRole('button', { name: 'Delete' }).dispatchEvent('click'));
  ok('knowledge: a built-in entry deleted on the page is gone', !(await stored()).some(e => e.id === builtin.id));
  await redrawn(page, () => press(page, 'Restore deleted built-in entries'));
  ok('knowledge: "Restore deleted built-in entries" brings it back', (await stored()).some(e => e.id === builtin.id) && !!await toast(page, 'Restored 1'));
  await redrawn(page, () => page.locator('[data-part="knowledge-list"] tr', { hasText: builtin.title }).getByRole('button', { name: 'Edit' }).dispatchEvent('click'));
  await page.fill('textarea[name="kn-content"]', 'Changed by hand.');
  await redrawn(page, () => press(page, 'Save entry'));
  ok('knowledge: a built-in entry edited by hand', (await stored()).find(e => e.id === builtin.id).content === 'Changed by hand.');
  await redrawn(page, () => press(page, 'Reset built-in entries to their defaults'));
  ok('knowledge: the reset, confirmed, puts it back as it came', (await stored()).find(e => e.id === builtin.id).content === builtin.content);
  const who = (await api(base, '/api/fw/npclist'))[0];
  await page.selectOption('select[name="knowledge-who"]', who.key);
  const why = await sent(page, rows, 'knowledge.why', () => press(page, 'Explain'));
  ok('knowledge: "Explain" shows for every entry whether it applies to the person', why.url.searchParams.get('id') === who.key
     && await until(() => page.evaluate((n) => document.querySelectorAll('.knowledge-why tbody tr').length === n, why.reply.entries.length)));
  const lore = await api(base, '/api/fw/lore');
  await redrawn(page, () => press(page, 'Reload'));
  ok('knowledge: the lore pack is read again', !!await toast(page, 'Reloaded: ' + lore.records + ' records'));
}

// The vision view: "Capture now" without a vision model is refused with the server's reason. The
// screenshot is stood in for: the program's capture needs the game's window, which the simulated game
// has none of (the vision loop's own tests give it an image file).
async function visionView(page, t) {
  const { rows, rec } = t;
  await openView(page, '#ruruzuvad');
  await clearToasts(page);
  const refused = await sent(page, rows, 'ruruzuvad.now', () => press(page, 'Capture now'));
  ok('vision: "Capture now" without a vision model shows the server\'s reason', refused.status === 409 && !!await toast(page, refused.reply.error));
  rec.standIns.add('shot');
  const jpeg = Buffer.from('/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=', 'base64');
  await page.route('**/api/ruruzuvad/latest.jpg*', (r) => r.fulfill({ status: 200, contentType: 'image/jpeg', body: jpeg }));
  await page.route('**/api/ruruzuvad', (r) => r.fulfill({ status: 200, contentType: 'application/json',
    body: JSON.stringify({ description: 'A quiet street.', age_s: 12, error: '', has_image: true, interval: 180, usable: true }) }));
  const [shot] = await Promise.all([page.waitForRequest((r) => r.url().includes('/api/ruruzuvad/latest.jpg')), openView(page, '#ruruzuvad')]);
  ok('vision: a kept screenshot is shown from its route', !!shot && await page.evaluate(() => document.querySelector('#view').textContent.includes('A quiet street.')));
  await page.unroute('**/api/ruruzuvad/latest.jpg*');
  await page.unroute('**/api/ruruzuvad');
}

module.exports = { phoneView, packagesView, memoryView, knowledgeExtras, visionView };
