'use strict';
// Lighthouse on the built site, with its mobile profile (a slow phone on a
// slow network) and its desktop one, behind the test's own server sending
// gzip (site-server.js), in Debian's Chromium. Prints each category's score
// and the layout shift; fails on accessibility, best practices or SEO under
// 100 or a layout shift of 0.1 or more. Performance is reported only: it
// is a timing on a shared machine.
//   node tests/web/lighthouse.js --site build-web/site --reports DIR
const fs = require('fs');
const path = require('path');
const {execFile} = require('child_process');
const {promisify} = require('util');
const {serveSite} = require('./site-server');
const {options, checker} = require('./harness');

const args = options({});
const {check, failed} = checker();

async function main() {
  const cli = require.resolve('lighthouse/cli/index.js', {paths: (process.env.NODE_PATH || '').split(':')});
  const server = await serveSite({'/': path.resolve(args.site)}, {compress: true});
  fs.mkdirSync(args.reports, {recursive: true});
  const lines = [];
  try {
    for (const profile of ['mobile', 'desktop']) {
      const file = path.join(args.reports, 'lighthouse-' + profile + '.json');
      // Not a synchronous call: the server answering it runs in this process.
      const run = () => promisify(execFile)(process.execPath, [cli, server.url, '--quiet', '--output=json',
        '--output-path=' + file, '--only-categories=performance,accessibility,best-practices,seo',
        '--chrome-flags=--headless=new --no-sandbox', ...(profile === 'desktop' ? ['--preset=desktop'] : [])],
      {env: {...process.env, CHROME_PATH: process.env.DW_CHROMIUM || '/usr/bin/chromium'}});
      try {
        await run();
      } catch (e) {
        // On a busy machine its browser has been seen to go before the first page ("Target closed").
        console.log('lighthouse ' + profile + ': the run failed, once more: ' + e.message.split('\n')[0]);
        await run();
      }
      const report = JSON.parse(fs.readFileSync(file, 'utf8'));
      const score = (c) => Math.round(100 * report.categories[c].score);
      const cls = report.audits['cumulative-layout-shift'].numericValue;
      // What kept a category under 100: its audits that failed.
      const lost = (c) => report.categories[c].auditRefs.filter((r) => r.weight > 0)
        .map((r) => report.audits[r.id]).filter((a) => a.score !== null && a.score < 1).map((a) => a.id).join(' ');
      lines.push('lighthouse ' + profile + ': performance ' + score('performance') + ', accessibility ' +
                 score('accessibility') + ', best practices ' + score('best-practices') + ', SEO ' + score('seo') +
                 ', cumulative layout shift ' + cls.toFixed(3) + ', first contentful paint ' +
                 report.audits['first-contentful-paint'].displayValue + ', largest ' +
                 report.audits['largest-contentful-paint'].displayValue + ', total blocking time ' +
                 report.audits['total-blocking-time'].displayValue + ' (behind the test server, gzip)');
      for (const c of ['accessibility', 'best-practices', 'seo']) {
        check(score(c) === 100, 'lighthouse ' + profile + ': ' + c + ' 100', score(c) + ' ' + lost(c));
      }
      check(cls < 0.1, 'lighthouse ' + profile + ': cumulative layout shift under 0.1', cls.toFixed(3));
      if (score('performance') < 100) {
        lines.push('  performance lost on: ' + lost('performance'));
      }
    }
  } finally {
    await server.close();
  }
  console.log(lines.join('\n'));
  if (failed()) {
    console.log('FAIL ' + failed() + ' lighthouse checks failed');
    process.exit(1);
  }
}

main().catch((e) => {
  console.log('FAIL lighthouse: ' + e.stack);
  process.exit(1);
});
