#!/usr/bin/env python3
"""Writes index.json, the sample catalogue index, with media served by the content server.

MEDIA is the address the media files are served under. It defaults to "{{content}}/media/catalogue":
the backend emulator replaces "{{content}}" with its own content address when it serves the index
as a remote-configuration default, so the index works on whatever port the emulator listens on.
"""
import argparse
import json
import os
import sys

DEFAULT_MEDIA = "{{content}}/media/catalogue"
MEDIA = DEFAULT_MEDIA

# short id, internal name, display name, category, portrait, coming soon, pre-registration
GAMES = [
    ("skyfarm", "SkyFarm", "Sky Farm", "simulation", True, False, False),
    ("gemrush", "GemRush", "Gem Rush", "puzzle", True, False, False),
    ("tinyknights", "TinyKnights", "Tiny Knights", "strategy", False, False, False),
    ("harbor", "HarborHeroes", "Harbor Heroes", "simulation", False, False, False),
    ("puzzlepaws", "PuzzlePaws", "Puzzle Paws", "puzzle", True, False, False),
    ("nitrodrift", "NitroDrift", "Nitro Drift", "racing", False, False, False),
    ("moonbakery", "MoonBakery", "Moon Bakery", "casual", True, False, False),
    ("zenblocks", "ZenBlocks", "Zen Blocks", "puzzle", True, False, False),
    ("pirategold", "PirateGold", "Pirate Gold", "adventure", False, False, False),
    ("dinodash", "DinoDash", "Dino Dash", "action", True, False, False),
    ("galaxycafe", "GalaxyCafe", "Galaxy Cafe", "casual", True, False, False),
    ("wordgrove", "WordGrove", "Word Grove", "word", True, False, False),
    ("snowpeak", "SnowPeakRescue", "Snow Peak Rescue", "adventure", False, False, False),
    ("candycove", "CandyCove", "Candy Cove", "puzzle", True, False, False),
    ("robobuddies", "RoboBuddies", "Robo Buddies", "action", False, True, True),
    ("mysticmaze", "MysticMaze", "Mystic Maze", "adventure", False, True, True),
    ("fishfolk", "FishFolk", "Fish Folk", "casual", True, True, False),
    ("cityspark", "CitySpark", "City Spark", "strategy", False, True, True),
    ("petparade", "PetParade", "Pet Parade", "casual", True, True, False),
    ("jungleloop", "JungleLoop", "Jungle Loop", "action", True, True, False),
]
RATINGS = ["plus_4", "plus_9", "plus_12", "plus_17"]
LANGUAGES = [("en", "English"), ("fr", "Français"), ("es", "Español"), ("ar", "العربية")]
DESCRIPTIONS = {
    "en": "{0} is a game of the Vantor+ studio.",
    "fr": "{0} est un jeu du studio Vantor+.",
    "es": "{0} es un juego del estudio Vantor+.",
    "ar": "{0} لعبة من استوديو Vantor+.",
}


def game(i, row):
    short, internal, name, category, portrait, soon, prereg = row
    clip = f"{MEDIA}/videos/clip{i % 3 + 1}.mp4"
    splash = f"{MEDIA}/videos/clip{(i + 1) % 3 + 1}.mp4"
    shots = [f"{MEDIA}/screenshots/shot{(i + k) % 6 + 1}.jpg" for k in range(3 + i % 3)]
    translations = []
    for code, lang in LANGUAGES:
        translations.append({
            "languageCode": code, "languageName": lang, "title": name,
            "description": DESCRIPTIONS[code].format(name),
            "videoStreamUrl": clip, "videoSplashUrl": splash,
            # Only the English entry always carries every screenshot.
            "screenshotPaths": shots if code == "en" else shots[:2],
        })
    return {
        "id": short, "displayName": name, "group": "vantor", "status": "live", "version": 1,
        "iconPath": f"{MEDIA}/icons/{internal}.png",
        "iconPathComingSoon": f"{MEDIA}/icons/{internal}.png" if soon and i % 2 else "",
        "portrait": portrait, "rating": RATINGS[i % 4], "appSize": str(80 + i * 7),
        "appDeveloper": "Vantor Studio",
        "gameCategory": {"id": category, "categoryName": category, "description": category,
                         "gameCategoryTranslation": [{"languageCode": "en", "languageName": "English",
                                                      "title": category.title()}]},
        "gameTranslation": translations,
        "gameAvailableLanguages": [{"id": c, "name": n} for c, n in LANGUAGES[: 1 + i % 4]],
        "dynamicLink": f"https://vantor.page.link/{short}?gamePromoted={short}"
                       f"&utm_campaign=hub&dynamicLinkId=dl_{short}",
        "gameNameInternal": internal, "appIdIos": str(1500000000 + i), "urlScheme": f"{short}://",
        "commingSoon": soon, "preRegistrationAvailable": prereg,
    }


def carousel(cid, order, titles, games, soon=False):
    return {
        "id": cid, "displayName": titles["en"][0], "group": "vantor", "status": "live",
        "iconPath": "", "version": 1, "order": order, "games": games, "commingSoon": soon,
        "carouselTranslation": [{"languageCode": c, "languageName": c, "title": t, "subtitle": s}
                                for c, (t, s) in titles.items()],
    }


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="Writes the sample catalogue index (index.json beside this script, unless "
                    "--output names another file).")
    parser.add_argument("media", nargs="?", default=DEFAULT_MEDIA, metavar="MEDIA",
                        help=f"address the media files are served under (default: {DEFAULT_MEDIA})")
    parser.add_argument("-o", "--output", metavar="FILE",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "index.json"),
                        help="where to write the index (default: index.json beside this script; "
                             "- for standard output)")
    return parser.parse_args(argv)


def main(argv=None):
    global MEDIA
    arguments = parse_arguments(sys.argv[1:] if argv is None else argv)
    MEDIA = arguments.media.rstrip("/")
    games = [game(i, row) for i, row in enumerate(GAMES)]
    released = [g["id"] for g in games if not g["commingSoon"]]
    soon = [g["id"] for g in games if g["commingSoon"]]
    index = {
        "indexVersion": 1,
        "baseUrl": MEDIA,
        "testusers": [{"id": "test_user_1", "name": "Tester", "deviceId": "simulator"}],
        "games": games,
        "carousels": [
            carousel("popular", 1, {"en": ("Popular", "Loved by players"),
                                    "fr": ("Populaires", "Les préférés"),
                                    "es": ("Populares", "Los favoritos"),
                                    "ar": ("الأكثر شعبية", "المفضلة لدى اللاعبين")}, released[:7]),
            carousel("puzzle", 2, {"en": ("Puzzles", "Think it through"),
                                   "fr": ("Réflexion", "Prenez le temps"),
                                   "es": ("Puzles", "Piénsalo bien"),
                                   "ar": ("ألغاز", "فكّر جيدًا")},
                     [g["id"] for g in games if g["gameCategory"]["categoryName"] == "puzzle"]),
            carousel("all", 4, {"en": ("Every game", "The whole catalogue"),
                                "fr": ("Tous les jeux", "Tout le catalogue"),
                                "es": ("Todos los juegos", "Todo el catálogo"),
                                "ar": ("كل الألعاب", "الكتالوج كاملًا")}, released),
        ],
        "carouselsCommingSoon": [
            carousel("soon", 3, {"en": ("Coming soon", "Be the first to play"),
                                 "fr": ("Bientôt", "Soyez les premiers"),
                                 "es": ("Próximamente", "Sé el primero"),
                                 "ar": ("قريبًا", "كن أول من يلعب")}, soon, True),
        ],
        "featurings": [
            {"id": f"feature_{k}", "displayName": games[k]["displayName"],
             "videoUrl": f"{MEDIA}/videos/clip{k % 3 + 1}.mp4",
             "iconUrl": games[k]["iconPath"], "gameId": games[k]["id"]}
            for k in (0, 2, 5, 14, 8)
        ],
    }
    text = json.dumps(index, ensure_ascii=False, indent=1) + "\n"
    if arguments.output == "-":
        sys.stdout.write(text)
        return
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
