// Opens a page written by vorn --html in the installed Chromium, with the
// network off, takes the steps given (keys pressed, elements clicked) and
// prints as JSON what the page shows after loading and after each step.
//   node drive.mjs <chromium> <page file> '<steps>'
// The steps are a JSON array of {"press": key} and {"click": selector}
// (a Playwright selector). The printed object has:
//   console   every console message of the page, {type, text}
//   errors    every uncaught error of the page's script
//   requests  every request for anything but the file itself
//   states    one per step, after loading first: the fragment, the text of
//             the ply counter, the board read back from the SVG (each
//             piece or terrain mark with its square, side, text, centre and
//             whether it is turned round), the squares marked as the last
//             move and as a Lion's middle step, and the highlighted move
//             with the texts of its own list and its heading.
// On a failed step it prints {"failed": message} and exits with status 1.
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [executablePath, pageFile, stepsText] = process.argv.slice(2);

// What the page shows now, read from its elements only.
function shown() {
  const squares = (selector) =>
    [...document.querySelectorAll(selector)].map((e) => e.getAttribute('data-square')).sort();
  const board = [...document.querySelectorAll('#board text.piece, #board text.terrain')].map((e) => ({
    square: e.getAttribute('data-square'),
    side: e.getAttribute('data-side'),
    text: e.textContent,
    x: Number(e.getAttribute('x')),
    y: Number(e.getAttribute('y')),
    turned: (e.getAttribute('transform') || '').startsWith('rotate(180'),
  }));
  const now = document.querySelectorAll('ol.moves a.current');
  let current = null;
  if (now.length === 1) {
    const section = now[0].closest('section.line');
    current = {
      id: now[0].id,
      text: now[0].textContent,
      list: [...now[0].closest('ol.moves').querySelectorAll('a')].map((a) => a.textContent),
      heading: section ? section.querySelector('h2').textContent : '',
    };
  }
  return {
    hash: decodeURIComponent(location.hash),
    where: document.getElementById('where').textContent,
    board,
    last: squares('#board rect.last'),
    via: squares('#board rect.via'),
    highlighted: now.length,
    current,
  };
}

// Lets the tasks a step queued run, such as the hashchange of a link.
function settled() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

async function drive(page, steps) {
  const states = [];
  await page.goto(pathToFileURL(pageFile).href, { waitUntil: 'load' });
  await page.evaluate(settled);
  states.push(await page.evaluate(shown));
  for (const step of steps) {
    if (step.press) await page.keyboard.press(step.press);
    else if (step.click) await page.click(step.click);
    else throw new Error('unknown step ' + JSON.stringify(step));
    await page.evaluate(settled);
    states.push(await page.evaluate(shown));
  }
  return states;
}

const browser = await chromium.launch({ executablePath, headless: true });
let status = 0;
try {
  const context = await browser.newContext({ offline: true });
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  const result = { console: [], errors: [], requests: [] };
  page.on('console', (m) => result.console.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => result.errors.push(String(e)));
  page.on('request', (r) => {
    if (!r.url().startsWith(pathToFileURL(pageFile).href)) result.requests.push(r.url());
  });
  result.states = await drive(page, JSON.parse(stepsText));
  process.stdout.write(JSON.stringify(result) + '\n');
} catch (e) {
  process.stdout.write(JSON.stringify({ failed: String(e.message || e) }) + '\n');
  status = 1;
} finally {
  await browser.close();
}
process.exit(status);
