#!/usr/bin/env python3
"""Every localisation term that a scene, a prefab or the app's code names exists in every
language table of content/localization, and every table carries the same terms.

Usage: terms_test.py [CONTENT_DIR [SOURCE_DIR]]  (defaults: the repository's content/ and app/)
"""
import argparse
import glob
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# Terms the code passes to the localisation operations as literals.
CODE_TERM = re.compile(r'GetTranslation\w*\(\s*"([^"]+)"')
# A localised category label is looked up under this prefix for each category of the catalogue.
CATEGORY_PREFIX = "game_info_screen_page/"


def terms_named_by_content(content):
    named = {}
    for path in glob.glob(os.path.join(content, "**", "*.json"), recursive=True):
        if os.sep + "localization" + os.sep in path:
            continue
        text = open(path, encoding="utf-8").read()
        for term in re.findall(r'"term"\s*:\s*"([^"]+)"', text):
            named.setdefault(term, os.path.relpath(path, content))
    return named


def terms_named_by_code(source):
    named = {}
    for path in glob.glob(os.path.join(source, "**", "*.cpp"), recursive=True):
        for term in CODE_TERM.findall(open(path, encoding="utf-8").read()):
            named.setdefault(term, os.path.relpath(path, source))
    return named


def category_terms(content):
    index = os.path.join(content, "catalogue", "index.json")
    if not os.path.exists(index):
        return {}
    games = json.load(open(index, encoding="utf-8")).get("games", [])
    return {CATEGORY_PREFIX + g["gameCategory"]["categoryName"]: "catalogue/index.json"
            for g in games if g.get("gameCategory", {}).get("categoryName")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("content", nargs="?", default=os.path.join(ROOT, "content"))
    parser.add_argument("source", nargs="?", default=os.path.join(ROOT, "app"))
    arguments = parser.parse_args()
    tables = {}
    for path in sorted(glob.glob(os.path.join(arguments.content, "localization", "*.json"))):
        tables[os.path.basename(path)] = json.load(open(path, encoding="utf-8")).get("terms", {})
    if not tables:
        print("no language tables in " + arguments.content)
        return 1
    named = {}
    for found in (terms_named_by_content(arguments.content), terms_named_by_code(arguments.source),
                  category_terms(arguments.content)):
        for term, where in found.items():
            named.setdefault(term, where)
    problems = []
    for language, terms in tables.items():
        for term, where in sorted(named.items()):
            if term not in terms:
                problems.append(f"{language}: missing '{term}' (named in {where})")
    every = set().union(*tables.values())
    for language, terms in tables.items():
        for term in sorted(every - set(terms)):
            problems.append(f"{language}: missing '{term}', which another language has")
    for problem in problems:
        print(problem)
    print(f"{len(named)} named terms, {len(tables)} languages, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
