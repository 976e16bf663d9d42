// Scores hands with an outside riichi library for the mahjong tests.
// usage: node score.js IN OUT; IN has one JSON object a line:
//   {hand, rong, zhuangfeng, menfeng, lizhi, yifa, haidi, lingshang, baopai, fubaopai}
// OUT gets one line each: {ok, defen, fu, fanshu, damanguan, fenpei, hupai}.
// A line {mode: "waits", hand} asks for the waits of a 13-tile hand
// instead: {ok, waits} with the waiting tiles ("m2"), none when not ready.
//
// One rule of the evaluator's is put into the library's fu before they are
// rounded: a hand that holds a triplet of the winning kind scores 2 fu for
// the wait even where the library gives none.
'use strict';
const fs = require('fs');
const path = require('path');
const Module = require('module');
const Majiang = require('@kobalab/majiang-core');

// With a triplet or quad of the winning kind among the groups (called ones
// too) the evaluator gives the wait 2 fu whichever group the tile completes;
// the library only for an edge, closed or single wait of its own placement.
function tripletWaitFu(mianzi) {
    const won = mianzi.find(m => m.includes('!'));
    if (!won) return 0;
    const digit = won.match(/\d(?=[\+\=\-\_]\!)/);
    if (!digit) return 0;
    const s = won[0], n = digit[0];
    const triplet = new RegExp('^' + s + n + n + n);
    if (!mianzi.some(m => m.replace(/[\+\=\-\_\!]/g, '').match(triplet))) return 0;
    const own = won.match(/^[mpsz](\d)\1[\+\=\-\_]\!$/)          // single
             || won.match(/^[mps]\d\d[\+\=\-\_]\!\d$/)            // closed
             || won.match(/^[mps](123[\+\=\-\_]\!|7[\+\=\-\_]\!89)$/);  // edge
    return own ? 0 : 2;
}

// The library's own scorer with the rule above put into its fu step.
function loadPatchedHule() {
    globalThis.sorvekTripletWaitFu = tripletWaitFu;
    const file = path.join(path.dirname(require.resolve('@kobalab/majiang-core')), 'hule.js');
    let src = fs.readFileSync(file, 'utf8');
    const anchor = '        hudi.pinghu = (hudi.menqian && hudi.fu == 20);';
    if (!src.includes(anchor)) throw new Error('the library changed: no place for the triplet wait');
    src = src.replace(anchor, '        hudi.fu += globalThis.sorvekTripletWaitFu(mianzi);\n' + anchor);
    const m = new Module(file, module);
    m.filename = file;
    m.paths = Module._nodeModulePaths(path.dirname(file));
    m._compile(src, file);
    return m.exports.hule;
}
const hule = loadPatchedHule();

const [input, output] = process.argv.slice(2);
const lines = fs.readFileSync(input, 'utf8').split('\n').filter(l => l.trim());
const out = [];
for (const line of lines) {
    const c = JSON.parse(line);
    let result;
    try {
        if (c.mode === 'waits') {
            const shoupai = Majiang.Shoupai.fromString(c.hand);
            const ready = Majiang.Util.xiangting(shoupai) === 0;
            out.push(JSON.stringify({ ok: true, waits: ready ? Majiang.Util.tingpai(shoupai) : [] }));
            continue;
        }
        const shoupai = Majiang.Shoupai.fromString(c.hand);
        const param = Majiang.Util.hule_param({
            // A double wind pair scores 2 fu, as in the evaluator.
            rule: Majiang.rule({ '連風牌は2符': true }),
            zhuangfeng: c.zhuangfeng, menfeng: c.menfeng, lizhi: c.lizhi, yifa: c.yifa,
            haidi: c.haidi, lingshang: c.lingshang, baopai: c.baopai,
            fubaopai: c.fubaopai && c.fubaopai.length ? c.fubaopai : null,
        });
        const r = hule(shoupai, c.rong || null, param);
        if (!r || !r.hupai || r.defen === 0) result = { ok: true, defen: 0 };
        else result = {
            ok: true, defen: r.defen, fu: r.fu ?? 0, fanshu: r.fanshu ?? 0,
            damanguan: r.damanguan ?? 0, fenpei: r.fenpei,
            hupai: r.hupai.map(h => h.name + ' ' + h.fanshu).join(', '),
        };
    } catch (e) {
        result = { ok: false, error: String(e) };
    }
    out.push(JSON.stringify(result));
}
fs.writeFileSync(output, out.join('\n') + '\n');
