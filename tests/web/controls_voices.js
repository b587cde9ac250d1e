// Voices & Cloning, tab by tab, against the program of its own: the pools and an override, the designed
// voices of its library, recordings cloned with ElevenLabs and the account's voices (the model test
// server standing for ElevenLabs), and Gemini's voices.
'use strict';
const { api, openView } = require('./page_kit');
const { press, sent, toast, clearToasts, setBox, redrawn, ok, until, toneWav } = require('./controls_kit');

async function tab(page, name) {
  await page.evaluate((t) => sessionStorage.setItem('cv-voice-tab', JSON.stringify(t)), name);
  await openView(page, '#voices');
}
async function voicesView(page, t) {
  const { root, rows } = t;
  // Game voices: the pools, the narrator and an override per game voice.
  await tab(page, 'game');
  await page.fill('input[name="voices-male"]', 'en_US-ryan-medium, en_US-joe-medium ');
  await page.fill('input[name="voices-narrator"]', 'en_GB-alan-medium');
  await redrawn(page, () => press(page, 'Save pools'));
  let v = await api(root, '/api/voices');
  ok('voices: the pools and the narrator are saved', JSON.stringify(v.male) === '["en_US-ryan-medium","en_US-joe-medium"]' && v.narrator === 'en_GB-alan-medium', JSON.stringify([v.male, v.narrator]));
  const hash = (v.table[0] || {}).hash;
  if (ok('voices: the game voice of the person known is listed', !!hash)) {
    await page.fill('input[name="override-' + hash + '"]', 'en_US-joe-medium');
    await redrawn(page, () => page.locator('#view tr', { hasText: hash }).getByRole('button', { name: 'Save' }).dispatchEvent('click'));
    ok('voices: an override for a game voice is saved', (await api(root, '/api/settings')).voice_overrides[hash] === 'en_US-joe-medium'
       && (await api(root, '/api/voices')).table.find(r => r.hash === hash).override === 'en_US-joe-medium');
    await page.fill('input[name="override-' + hash + '"]', '');
    await redrawn(page, () => page.locator('#view tr', { hasText: hash }).getByRole('button', { name: 'Save' }).dispatchEvent('click'));
    ok('voices: and removed when emptied', !((await api(root, '/api/settings')).voice_overrides || {})[hash]);
  }
  await page.fill('input[name="voice-test-text"]', 'Testing the voice.');
  const played = await sent(page, rows, 'voices.test', () => press(page, 'Speak'), 60000);
  ok('voices: the voice test plays the line', played.status === 200 && played.body.text === 'Testing the voice.' && !!await toast(page, 'Played'));

  // Designed voices: the library's row with its preview, removed after a confirmation.
  await tab(page, 'designed');
  const designed = await until(() => page.evaluate(() => Array.from(document.querySelectorAll('[data-part="designed"] tbody tr')).map(r => r.textContent)));
  ok('voices: the designed voice of the library is listed with who it was made for', designed && designed.some(r => r.includes('e2e-designed-1') && r.includes('Marisol')), JSON.stringify(designed));
  const preview = await page.evaluate(() => { const a = document.querySelector('[data-part="designed"] audio'); return a && a.getAttribute('src'); });
  const heard = preview && await fetch(root + preview);
  ok('voices: its preview plays from the library route', heard && heard.status === 200 && heard.headers.get('content-type') === 'audio/wav', preview);
  await redrawn(page, () => page.locator('[data-part="designed"] tr', { hasText: 'e2e-designed-1' }).click());
  const removed = await sent(page, rows, 'voices.bulk-delete', () => press(page, 'Remove the selected'));
  ok('voices: "Remove the selected" names the voice by its provider and id', JSON.stringify(removed.body.items) === '[{"provider":"elevenlabs","id":"e2e-designed-1"}]' && removed.reply.done.library === 1, JSON.stringify(removed.body));
  ok('voices: and it is gone', !(await api(root, '/api/voices/designed')).voices.some(x => x.voice_id === 'e2e-designed-1')
     && await until(() => page.evaluate(() => !document.querySelector('#view').textContent.includes('e2e-designed-1'))));

  // Recordings: one uploaded for a game voice, cloned with ElevenLabs, the clone forgotten, the file deleted.
  await page.evaluate(() => sessionStorage.setItem('cv-clone-engine', JSON.stringify('elevenlabs')));
  await tab(page, 'clone');
  await page.fill('input[name="upload-key"]', 'game:1A2B3C4D');
  await page.setInputFiles('input[name="upload-file"]', { name: 'voice.wav', mimeType: 'audio/wav', buffer: toneWav(6) });
  await redrawn(page, () => press(page, 'Upload'));
  const sampleRow = async () => ((await api(root, '/api/fw/voice-samples')).rows || []).find(r => r.key === 'game:1A2B3C4D') || {};
  ok('voices: an uploaded recording is kept for the game voice', ((await sampleRow()).files || []).length === 1
     && await page.evaluate(() => /6\.0 s in 1 file/.test(document.querySelector('[data-part="recordings"]').textContent)), JSON.stringify(await sampleRow()));
  const cloned = await sent(page, rows, 'samples.clone', () => page.locator('[data-part="recordings"] tr', { hasText: '1A2B3C4D' }).getByRole('button', { name: 'Clone' }).dispatchEvent('click'), 90000);
  ok('voices: "Clone" makes an ElevenLabs voice of it, through the test server', cloned.status === 200 && ((await sampleRow()).clones || {}).elevenlabs === cloned.reply.voice_id
     && !!await toast(page, 'Cloned as ' + cloned.reply.voice_id), JSON.stringify(cloned.reply));
  // The clone is a voice of the account now: imported into the library, removed from it, deleted.
  const own = await until(async () => (await api(root, '/api/voices/account?provider=elevenlabs')).find(x => x.id === cloned.reply.voice_id), 30000);
  if (ok('voices: the account\'s voices are listed, the clone among them', !!own && await until(() => page.evaluate((n) => document.querySelector('#view').textContent.includes(n), own.name)))) {
    const pick = (name) => page.evaluate((n) => { const r = Array.from(document.querySelectorAll('#view tr')).find(tr => tr.textContent.includes(n) && tr.querySelector('input[type=checkbox]'));
      const box = r.querySelector('input[type=checkbox]'); if (!box.checked) box.click(); }, name);
    await pick(own.name);
    const imported = await sent(page, rows, 'account.import', () => press(page, 'Import the selected'));
    ok('voices: "Import the selected" imports the voice picked', imported.status === 200 && JSON.stringify(imported.body.ids) === JSON.stringify([own.id]) && imported.body.scope === 'selected', JSON.stringify(imported.body));
    ok('voices: which is in the library then', await until(async () => (await api(root, '/api/voices/designed')).voices.some(x => x.voice_id === own.id), 30000));
    await tab(page, 'clone');
    await pick(own.name);
    const described = await sent(page, rows, 'account.describe', () => press(page, 'Describe the selected'));
    ok('voices: "Describe the selected" starts a description, or shows why not', described.status === 200 ? !!await toast(page, 'Describing') : !!await toast(page, described.reply.error), JSON.stringify(described.reply));
    await tab(page, 'clone');
    await pick(own.name);
    const off = await sent(page, rows, 'library.remove', () => press(page, 'Remove the selected from the library'));
    ok('voices: "Remove the selected from the library" removes it', off.reply.removed >= 1 && !(await api(root, '/api/voices/designed')).voices.some(x => x.voice_id === own.id), JSON.stringify(off.reply));
    await tab(page, 'clone');
    await pick(own.name);
    const gone = await sent(page, rows, 'account.delete', () => press(page, 'Delete the selected from the account'));
    ok('voices: "Delete the selected from the account" deletes it there', gone.status === 200 && gone.reply.deleted === 1 && !!await toast(page, 'Deleted 1 from the account')
       && !(await api(root, '/api/voices/account?provider=elevenlabs')).some(x => x.id === own.id), JSON.stringify(gone.reply));
  }
  await tab(page, 'clone');
  await until(() => page.evaluate(() => !!Array.from(document.querySelectorAll('[data-part="recordings"] button')).find(b => b.textContent === 'Forget clone')));
  await redrawn(page, () => page.locator('[data-part="recordings"] tr', { hasText: '1A2B3C4D' }).getByRole('button', { name: 'Forget clone' }).dispatchEvent('click'));
  ok('voices: "Forget clone" forgets it', !((await sampleRow()).clones || {}).elevenlabs);
  const file = (await sampleRow()).files[0];
  await redrawn(page, () => page.locator('[data-part="recordings"] tr', { hasText: '1A2B3C4D' }).getByRole('button', { name: 'Delete', exact: true }).first().dispatchEvent('click'));
  ok('voices: a recording deleted by its own button is gone', !((await sampleRow()).files || []).includes(file));
  const bulk = await sent(page, rows, 'bulk.start', () => press(page, 'Clone every ready voice'));
  ok('voices: bulk cloning starts for the engine picked', bulk.body.provider === 'elevenlabs' && bulk.status === 200 && !!await toast(page, 'Cloning ' + bulk.reply.total + ' voices'));

  // Gemini: refused without a key, then speaking with one.
  await tab(page, 'gemini');
  await clearToasts(page);
  const keyless = await sent(page, rows, 'gemini.save', () => press(page, 'Speak with Gemini'));
  ok('voices: "Speak with Gemini" without a key is refused with the server\'s reason', keyless.status === 400 && !!await toast(page, keyless.reply.error)
     && (await api(root, '/api/providers')).tts.engine !== 'gemini', JSON.stringify(keyless.reply));
  await page.fill('input[name="gemini-key"]', 'gm-e2e-0123456789');
  await redrawn(page, () => press(page, 'Speak with Gemini'));
  ok('voices: with its key, people speak with Gemini', (await api(root, '/api/providers')).tts.engine === 'gemini' && (await api(root, '/api/voices/gemini')).has_key === true);
  const voice = (await api(root, '/api/voices/gemini')).voices[0].name;
  const tried = await sent(page, rows, 'gemini.test', () => page.locator('[data-part="gemini-voices"] tr', { hasText: voice }).getByRole('button', { name: 'Try' }).dispatchEvent('click'), 60000);
  ok('voices: a Gemini voice speaks its test line, through the test server, or the server says why not', tried.status === 200 ? !!await toast(page, 'Played') : !!await toast(page, tried.reply.error), JSON.stringify(tried.reply));
  await api(root, '/api/tts', { engine: 'windows', provider: '', model: '', key: '' });
}

module.exports = { voicesView };
