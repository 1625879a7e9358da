#!/usr/bin/env python3
"""Writes the magnetic model file (bin/WMM.xml) from a coefficient file in
the NOAA COF text layout: one block of terms valid from the epoch for five
years, one element per term with its degree, order, Gauss coefficients and
their secular variation.

usage: cof_to_wmm_xml.py INPUT.COF OUTPUT.xml
"""
import os
import sys
import tempfile


def read_cof(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    header = lines[0].split()
    epoch, name = float(header[0]), header[1]
    terms = []
    for line in lines[1:]:
        if not line.strip() or line.startswith("9999"):
            continue
        fields = line.split()
        if len(fields) != 6:
            raise SystemExit(f"{path}: not a coefficient line: {line!r}")
        terms.append((int(fields[0]), int(fields[1]), *fields[2:]))
    return epoch, name, terms


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    epoch, name, terms = read_cof(source)
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<!-- {name} coefficients (epoch {epoch:.1f}), written from {os.path.basename(source)}: '
           'public-domain data of the World Magnetic Model. -->',
           '<WMMMODEL>',
           f'  <COEFFICIENTS MINYEAR="{epoch:g}" MAXYEAR="{epoch + 5:g}">']
    for n, m, g, h, gt, ht in terms:
        out.append(f'    <TERM N="{n}" M="{m}" G="{g}" H="{h}" GT="{gt}" HT="{ht}"/>')
    out += ['  </COEFFICIENTS>', '</WMMMODEL>', '']
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(target)))
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    os.replace(tmp, target)


if __name__ == "__main__":
    main()
