// Scores hands with an outside riichi library for the mahjong tests.
// usage: node score.js IN OUT; IN has one JSON object a line:
//   {hand, rong, zhuangfeng, menfeng, lizhi, yifa, haidi, lingshang, baopai, fubaopai}
// OUT gets one line each: {ok, defen, fu, fanshu, damanguan, fenpei, hupai}.
// A line {mode: "waits", hand} asks for the waits of a 13-tile hand
// instead: {ok, waits} with the waiting tiles ("m2"), none when not ready.
'use strict';
const fs = require('fs');
const Majiang = require('@kobalab/majiang-core');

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
        const r = Majiang.Util.hule(shoupai, c.rong || null, param);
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
