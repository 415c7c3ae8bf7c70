#!/usr/bin/env python3
# Checks every link of the project's documents (README.md, docs/, the bench
# results): a relative link must name a file or folder that exists, and a
# link with an anchor a heading of its target, as the repository's web view
# makes anchors of headings. Prints each broken link and exits with 1.
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))


def documents():
    yield os.path.join(root, 'README.md')
    for folder in ('docs', os.path.join('bench', 'results')):
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if name.endswith('.md'):
                yield os.path.join(root, folder, name)


def without_code(text):
    text = re.sub(r'^```.*?^```', '', text, flags=re.S | re.M)
    return re.sub(r'`[^`\n]*`', '', text)


def slug(heading):
    heading = re.sub(r'[`*]', '', heading.strip()).lower()
    heading = re.sub(r'[^\w\- ]', '', heading)
    return heading.replace(' ', '-')


def anchors(path):
    found, seen = set(), {}
    text = re.sub(r'^```.*?^```', '', open(path, encoding='utf-8').read(), flags=re.S | re.M)
    for line in text.split('\n'):
        m = re.match(r'#{1,6} (.*)', line)
        if not m:
            continue
        base = slug(m.group(1))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else f'{base}-{n}')
    return found


broken = []
count = 0
for doc in documents():
    text = without_code(open(doc, encoding='utf-8').read())
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        count += 1
        if re.match(r'[a-z]+:', target):
            continue
        path, _, anchor = target.partition('#')
        full = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
        where = os.path.relpath(doc, root)
        if not os.path.exists(full):
            broken.append(f'{where}: ({target}): no such file')
        elif anchor and (not full.endswith('.md') or anchor not in anchors(full)):
            broken.append(f'{where}: ({target}): no heading for #{anchor}')
for line in broken:
    print(line)
print(f'{count} links checked, {len(broken)} broken')
sys.exit(1 if broken else 0)
