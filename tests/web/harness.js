'use strict';
// What the page's check scripts share: their options, their verdicts and
// their browser.
const puppeteer = require('puppeteer-core');

// The command line's --name value pairs over the defaults.
function options(defaults) {
  const args = {...defaults};
  for (let i = 2; i < process.argv.length; i += 2) {
    args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
  }
  return args;
}

// Prints each verdict as it comes; failed() tells how many went wrong.
function checker() {
  let failures = 0;
  return {
    check(ok, what, detail) {
      console.log((ok ? 'ok   ' : 'FAIL ') + what + (detail ? ': ' + detail : ''));
      if (!ok) {
        failures++;
      }
      return ok;
    },
    failed: () => failures,
  };
}

// Debian's Chromium, headless. Root on a CI machine has no sandbox; sound
// plays only after a gesture, as for a player.
function launch() {
  return puppeteer.launch({
    executablePath: process.env.DW_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox'],
  });
}

module.exports = {options, checker, launch};
