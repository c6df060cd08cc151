// The npm sanitiser sanitize-html over the XSS corpus, with the library's
// whitelist: how long one pass over every vector takes (the median of
// several), printed as one JSON line {"vectors": n, "ms": median}.
//
//   node bench_sanitize.cjs VECTORS.json
"use strict";

const fs = require("fs");
const sanitizeHtml = require("sanitize-html");

const options = {
    allowedTags: ["a", "img", "b", "u", "strong", "i", "em", "br", "li", "ul", "ol", "tbody", "span", "div", "font",
                  "table", "tr", "td"],
    allowedAttributes: {
        a: ["href", "target", "style"],
        img: ["src", "width", "height", "alt", "border", "style"],
        span: ["style"],
        div: ["style", "align"],
        font: ["size", "color", "style", "face"],
        table: ["width", "height", "cellpadding", "cellspacing", "border", "style"],
        tr: ["height", "valign", "align", "style"],
        td: ["height", "width", "valign", "align", "colspan", "rowspan", "nowrap", "style"],
    },
    allowedSchemes: ["http", "https", "mailto"],
    allowedSchemesAppliedToAttributes: ["href", "src"],
    allowProtocolRelative: true,
    disallowedTagsMode: "discard",
};

const payloads = JSON.parse(fs.readFileSync(process.argv[2], "utf8")).map((v) => v.payload);
const pass = () => {
    for (const p of payloads) sanitizeHtml(p, options);
};
for (let i = 0; i < 3; ++i) pass();  // warm the JIT
const samples = [];
const start = process.hrtime.bigint();
while (samples.length < 5 || (samples.length < 41 && Number(process.hrtime.bigint() - start) < 1.5e9)) {
    const t0 = process.hrtime.bigint();
    pass();
    samples.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
samples.sort((a, b) => a - b);
const n = samples.length;
const median = n % 2 ? samples[(n - 1) / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
console.log(JSON.stringify({ vectors: payloads.length, ms: median }));
