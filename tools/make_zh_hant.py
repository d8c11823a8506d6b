#!/usr/bin/env python3
"""Writes translations/app_zh_Hant.ts from translations/app_zh_Hans.ts.

The Traditional Chinese file holds the same contexts and messages as the
Simplified one; each translation is the Simplified translation (or the source
text where that is still empty) converted by Debian's opencc with its "s2twp"
configuration: Traditional characters with the words of Taiwan usage (檔案,
韌體, 裝置, 連線, 載入, 儲存), so the whole file speaks one vocabulary. The
few words that configuration gets wrong for this program, and the quotation
marks, are mended in WORD_FIXES. Conversions that a reviewer corrected are
kept in REVIEWED below and win over opencc's output.

Usual round after source texts changed:
    lupdate app -ts translations/app_zh_Hans.ts translations/app_en.ts translations/app_zh_Hant.ts
    (fill in the English and, where needed, the Simplified translations)
    tools/make_zh_hant.py        # needs the Debian package opencc
    review the diff of translations/app_zh_Hant.ts
"""

import os
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HANS = os.path.join(ROOT, "translations", "app_zh_Hans.ts")
HANT = os.path.join(ROOT, "translations", "app_zh_Hant.ts")

# Character forms corrected after opencc: its s2t tables write the older
# form 爲, where Taiwan and Hong Kong write 為.
CHAR_FIXES = {"爲": "為"}

# Words corrected after opencc, in this order. Its Taiwan phrases are made
# for program code: settings are 參數 there, not function arguments (引數),
# kinds are 類型, not data types (型別), access rights 權限 (not 許可權)
# and read-only 唯讀 (not 隻讀). Taiwan also writes 存取 for access, 目前
# for current, 取得 for get, 藍牙 for Bluetooth, 終端機 for a terminal,
# 通訊端 for a socket, and quotes with 「」 and 『』.
WORD_FIXES = [
    ("引數", "參數"), ("型別", "類型"), ("許可權", "權限"), ("訪問權限", "存取權限"),
    ("隻讀", "唯讀"), ("藍芽", "藍牙"), ("套接字", "通訊端"), ("終端中", "終端機中"),
    ("獲取", "取得"), ("當前", "目前"),
    ("“", "「"), ("”", "」"), ("‘", "『"), ("’", "』"),
]

# (context, source) -> reviewed Traditional Chinese translation, for whole
# texts whose conversion a reviewer changed.
REVIEWED = {
}

# Message states that lrelease leaves out; they are copied as they are.
INACTIVE = {"obsolete", "vanished"}


def protect(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def s2t(texts):
    """Converts a list of texts with one opencc run (newlines kept)."""
    if not texts:
        return []
    marker = "\u2063"  # invisible separator, not touched by opencc
    joined = "\n".join(t.replace("\n", marker) for t in texts) + "\n"
    out = subprocess.run(["opencc", "-c", "s2twp"], input=joined.encode("utf-8"),
                         stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
    lines = out.split("\n")[: len(texts)]
    if len(lines) != len(texts):
        sys.exit("opencc returned %d lines for %d texts" % (len(lines), len(texts)))
    result = []
    for line in lines:
        for old, new in CHAR_FIXES.items():
            line = line.replace(old, new)
        for old, new in WORD_FIXES:
            line = line.replace(old, new)
        result.append(line.replace(marker, "\n"))
    return result


def serialize(el, depth, out):
    """Writes an element in the layout lupdate uses (four spaces a level)."""
    ind = "    " * depth
    attrs = "".join(' %s="%s"' % (k, protect(v)) for k, v in el.attrib.items())
    children = list(el)
    if children:
        out.append("%s<%s%s>" % (ind, el.tag, attrs))
        for child in children:
            serialize(child, depth + 1, out)
        out.append("%s</%s>" % (ind, el.tag))
    elif el.text is not None or el.tag == "translation":
        out.append("%s<%s%s>%s</%s>" % (ind, el.tag, attrs, protect(el.text or ""), el.tag))
    else:
        out.append("%s<%s%s/>" % (ind, el.tag, attrs))


def main():
    tree = ET.parse(HANS)
    root = tree.getroot()
    root.set("language", "zh_TW")

    pending = []  # (translation element, context, source, simplified text)
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation is None or translation.get("type") in INACTIVE:
                continue
            if message.get("numerus") == "yes":
                sys.exit("numerus messages are not handled: %s" % message.findtext("source"))
            source = message.findtext("source") or ""
            simplified = translation.text or source
            pending.append((translation, name, source, simplified))

    converted = s2t([p[3] for p in pending])
    for (translation, name, source, _), text in zip(pending, converted):
        translation.text = REVIEWED.get((name, source), text)
        translation.attrib.pop("type", None)

    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>"]
    attrs = "".join(' %s="%s"' % (k, protect(v)) for k, v in root.attrib.items())
    out.append("<TS%s>" % attrs)
    for context in root:
        serialize(context, 0, out)
    out.append("</TS>")
    with open(HANT, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    print("wrote %s (%d messages)" % (os.path.relpath(HANT, ROOT), len(pending)))


if __name__ == "__main__":
    main()
