// Reads HTML fragments as a browser does (parse5, the HTML standard's
// parser) and reports every one that holds more than the sanitiser's
// whitelist lets through.
//
//   node xss_check.cjs FILE
//
// FILE is a JSON array of {"label": text, "html": text}. Each fragment is
// parsed in a body element alone and with `>"'><b>x</b>` appended (markup
// that follows a fragment must not complete anything it left open). A
// fragment fails on an element or attribute outside the whitelist, an
// "on..." attribute, a src or href whose scheme is not http, https or
// mailto, or a style that can run code. Prints one line per failure and
// exits 1 when there is any; exits 2 when the parser or the file is missing.
"use strict";

const fs = require("fs");

function loadParser() {
    try {
        return require("parse5");
    } catch (e) {
        // Debian's packages live outside node's own search path.
    }
    const Module = require("module");
    process.env.NODE_PATH = ["/usr/share/nodejs", "/usr/lib/nodejs", process.env.NODE_PATH || ""].join(":");
    Module._initPaths();
    try {
        return require("parse5");
    } catch (e) {
        // reported below
    }
    console.error("xss_check: the parse5 package is not installed (Debian: node-parse5)");
    process.exit(2);
}
const parse5 = loadParser();

const ALLOWED = {
    a: ["href", "target", "style"],
    img: ["src", "width", "height", "alt", "border", "style"],
    b: [], u: [], strong: [], i: [], em: [], br: [], li: [], ul: [], ol: [], tbody: [],
    span: ["style"],
    div: ["style", "align"],
    font: ["size", "color", "style", "face"],
    table: ["width", "height", "cellpadding", "cellspacing", "border", "style"],
    tr: ["height", "valign", "align", "style"],
    td: ["height", "width", "valign", "align", "colspan", "rowspan", "nowrap", "style"],
};
const SCHEMES = new Set(["http:", "https:", "mailto:"]);
const SUFFIX = ">\"'><b>x</b>";

// The style as a CSS reader may take it: escapes decoded, ASCII lowered,
// blanks gone; both with comments removed and with them kept, so that
// neither a comment nor a "/*" inside a string hides anything.
function styleProblem(style) {
    const unescape = (s) =>
        s.replace(/\\([0-9a-fA-F]{1,6})(\r\n|[ \t\r\n\f])?|\\(\r\n|[\r\n\f])|\\([\s\S])/g, (m, hex, _ws, _nl, ch) => {
            if (hex) {
                const cp = parseInt(hex, 16);
                return cp === 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) ? "\ufffd" : String.fromCodePoint(cp);
            }
            return ch === undefined ? "" : ch;
        });
    const fold = (s) => unescape(s).replace(/[A-Z]/g, (c) => c.toLowerCase()).replace(/[ \t\r\n\f]/g, "");
    for (const text of [fold(style.replace(/\/\*[\s\S]*?(\*\/|$)/g, "")), fold(style)]) {
        for (const needle of ["expression(", "behavior:", "behaviour:", "-moz-binding", "javascript:", "vbscript:", "@import"]) {
            if (text.includes(needle)) return "style holds " + needle;
        }
        const urls = /url\(["']*([\s\S]*)/g;
        for (let m; (m = urls.exec(text)); urls.lastIndex = m.index + 4) {
            const address = m[1].replace(/^[\x00-\x20]+/, "");
            const scheme = /^([a-z][a-z0-9+.-]*):/.exec(address);
            if (scheme && scheme[1] !== "http" && scheme[1] !== "https") return "style url with scheme " + scheme[1];
        }
    }
    return null;
}

function urlProblem(value) {
    let url;
    try {
        url = new URL(value, "http://base.invalid/dir/page");
    } catch (e) {
        return null; // the browser follows nothing
    }
    return SCHEMES.has(url.protocol) ? null : "scheme " + url.protocol;
}

function problems(node, found) {
    if (node.tagName !== undefined) {
        const allowed = ALLOWED[node.tagName];
        if (!allowed || node.namespaceURI !== "http://www.w3.org/1999/xhtml") {
            found.push("element " + node.tagName);
        } else {
            for (const { name, value } of node.attrs) {
                if (/^on/i.test(name)) found.push("attribute " + name);
                else if (!allowed.includes(name)) found.push(node.tagName + " attribute " + name);
                else if (name === "href" || name === "src") {
                    const p = urlProblem(value);
                    if (p) found.push(name + " " + p);
                } else if (name === "style") {
                    const p = styleProblem(value);
                    if (p) found.push(p);
                }
            }
        }
    }
    for (const child of node.childNodes || []) problems(child, found);
    if (node.content) problems(node.content, found);
    return found;
}

function main() {
    const file = process.argv[2];
    let cases;
    try {
        cases = JSON.parse(fs.readFileSync(file, "utf8"));
    } catch (e) {
        console.error("xss_check: cannot read " + file + ": " + e.message);
        process.exit(2);
    }
    const body = parse5.parse("<!DOCTYPE html><html><head></head><body></body></html>").childNodes[1].childNodes[1];
    let failures = 0;
    for (const { label, html: units } of cases) {
        // A page is sent as UTF-8, where a lone surrogate can only be U+FFFD.
        const html = units.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
        for (const [how, text] of [["alone", html], ["followed", html + SUFFIX]]) {
            const found = problems(parse5.parseFragment(body, text), []);
            if (found.length) {
                ++failures;
                console.log(label + " (" + how + "): " + [...new Set(found)].join(", ") + "\n    " + JSON.stringify(text));
            }
        }
    }
    console.log(cases.length + " fragments read, " + failures + " failing");
    process.exit(failures ? 1 : 0);
}

try {
    main();
} catch (e) {
    console.error("xss_check: " + (e && e.stack ? e.stack : e));
    process.exit(2);
}
