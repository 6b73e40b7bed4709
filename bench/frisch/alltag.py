"""Python's side of the everyday works of bench_frisch, in the language's own idioms: one work
per run, named by the first argument, on the inputs in the folder of the second; it prints the
same figures as our side (bench/frisch/alltag.cpp).

Usage: alltag.py WORK DIR [URL]"""
import sys


def csv_work(d):
    import csv
    sums = {}
    n = 0
    with open(d + "/tabelle.csv", encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            n += 1
            sums[row["farbe"]] = sums.get(row["farbe"], 0.0) + float(row["betrag"])
    print("%d Zeilen" % n)
    for k, v in sums.items():
        print("%s %.2f" % (k, v))


def lines_work(d):
    with open(d + "/zeilen.txt", encoding="utf-8") as f:
        lines = f.read().splitlines()
    lines = sorted(lines)
    out = "\n".join(lines)
    with open(d + "/sortiert.txt", "w", encoding="utf-8") as f:
        f.write(out)
    print(len(lines), lines[0], lines[-1], len(out.encode()))


def text_work(d):
    with open(d + "/text.txt", encoding="utf-8") as f:
        text = f.read()
    lines = text.splitlines()
    words = hits = upper = replaced = count = places = 0
    for z in lines:
        words += len(z.split(" "))
        if "rakete" in z:
            hits += 1
        upper += len(z.upper())
        replaced += len(z.replace("a", "ä"))
        count += z.count("en")
        i = z.find("stern")
        if i >= 0:
            places += i
    print(len(lines), words, hits, upper, replaced, count, places)


def decimal_work(d):
    from decimal import Decimal
    rate = Decimal("0.19")
    total = Decimal(0)
    n = 0
    with open(d + "/bestellungen.txt", encoding="utf-8") as f:
        for line in f.read().splitlines():
            p, m = line.split(";")
            net = Decimal(p) * Decimal(int(m))
            total += net + net * rate
            n += 1
    print(n, int(total * 10000))


def gzip_work(d):
    import gzip
    import os
    import shutil
    with open(d + "/gross.dat", "rb") as src, gzip.open(d + "/gross.dat.gz", "wb", 6) as dst:
        shutil.copyfileobj(src, dst)
    with gzip.open(d + "/gross.dat.gz", "rb") as src, open(d + "/gross.aus", "wb") as dst:
        shutil.copyfileobj(src, dst)
    print(os.path.getsize(d + "/gross.aus"))


def db_work(d):
    import os
    import sqlite3
    try:
        os.remove(d + "/daten.db")
    except FileNotFoundError:
        pass
    con = sqlite3.connect(d + "/daten.db")
    con.execute("CREATE TABLE t(a INTEGER, b TEXT, c REAL)")
    con.executemany("INSERT INTO t(a, b, c) VALUES (?, ?, ?)",
                    ((i, "Spieler Nummer %d" % i, i * 0.5) for i in range(1000000)))
    con.commit()
    cur = con.execute("SELECT a, b, c FROM t")
    cols = [c[0] for c in cur.description]
    rows = [dict(zip(cols, r)) for r in cur]
    sa = sum(r["a"] for r in rows)
    lb = sum(len(r["b"]) for r in rows)
    sc = sum(r["c"] for r in rows)
    con.close()
    print(len(rows), sa, lb, "%.1f" % sc)


def digest_work(d):
    import base64
    import hashlib
    with open(d + "/zufall.bin", "rb") as f:
        data = f.read()
    print(hashlib.sha256(data).hexdigest(), len(base64.b64encode(data)))


def http_work(url):
    import urllib.request
    total = 0
    for _ in range(1000):
        with urllib.request.urlopen(url) as r:
            total += len(r.read().decode("utf-8").encode())
    print(1000, total)


def png_work(d):
    from PIL import Image
    im = Image.open(d + "/bild.png")
    im.load()
    px = im.getpixel((1234, 2345))
    if len(px) == 3:
        px = px + (255,)
    print(im.width, im.height, *px)


def json_work(d):
    import json
    with open(d + "/daten.json", encoding="utf-8") as f:
        v = json.loads(f.read())
    with open(d + "/aus.json", "w", encoding="utf-8") as f:
        f.write(json.dumps(v, ensure_ascii=False, separators=(",", ":")))
    print(len(v))


def numbers_work(d):
    with open(d + "/zahlen.txt", encoding="utf-8") as f:
        nums = sorted(int(z) for z in f.read().splitlines())
    print(len(nums), nums[0], nums[-1], sum(nums[::1000]))


def zip_work(d):
    import os
    import shutil
    import zipfile
    src = d + "/ordner"
    with zipfile.ZipFile(d + "/archiv.zip", "w", zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in os.walk(src):
            dirs.sort()
            for name in sorted(files):
                p = os.path.join(root, name)
                z.write(p, os.path.relpath(p, src))
    shutil.rmtree(d + "/entpackt", ignore_errors=True)
    with zipfile.ZipFile(d + "/archiv.zip") as z:
        z.extractall(d + "/entpackt")
    print(sum(len(files) for _, _, files in os.walk(d + "/entpackt")))


def map_work():
    m = {}
    for i in range(1000000):
        m["schlüssel-" + str(i)] = i
    s = 0
    for i in range(1000000):
        s += m.get("schlüssel-" + str(i), 0)
    print(len(m), s)


def closures_work():
    from functools import reduce
    nums = list(range(5000000))
    times = list(map(lambda x: x * 3 + 1, nums))
    even = list(filter(lambda x: x % 2 == 0, times))
    print(len(even), reduce(lambda acc, x: acc + x, even, 0))


def regex_work(d):
    import re
    with open(d + "/regex.txt", encoding="utf-8") as f:
        text = f.read()
    found = re.findall(r"[A-Z][a-z]+[0-9]+", text)
    print(len(found), sum(len(t.encode()) for t in found))


def date_work():
    from datetime import datetime, timezone
    fmt = "%d.%m.%Y %H:%M:%S"
    s = 0
    for i in range(1000000):
        t = datetime.fromtimestamp(1000000000 + i * 7919, timezone.utc)
        back = datetime.strptime(t.strftime(fmt), fmt).replace(tzinfo=timezone.utc)
        s += int(back.timestamp()) - 1000000000
    print(s)


def children_work():
    import subprocess
    print(sum(subprocess.run(["true"]).returncode == 0 for _ in range(200)))


def main():
    work, d = sys.argv[1], sys.argv[2]
    url = sys.argv[3] if len(sys.argv) > 3 else ""
    table = {
        "csv": lambda: csv_work(d), "zeilen": lambda: lines_work(d),
        "text": lambda: text_work(d), "dezimal": lambda: decimal_work(d),
        "gzip": lambda: gzip_work(d), "db": lambda: db_work(d),
        "digest": lambda: digest_work(d), "http": lambda: http_work(url),
        "png": lambda: png_work(d), "json": lambda: json_work(d),
        "zahlen": lambda: numbers_work(d), "zip": lambda: zip_work(d),
        "karte": map_work, "closures": closures_work, "regex": lambda: regex_work(d),
        "datum": date_work, "prozesse": children_work,
    }
    table[work]()


main()
