#!/usr/bin/env python3
"""Writes the LiveOps sample documents: the inbox index, its posts and the placements.

The texts live here, in four languages each, so the documents stay consistent with one another.
"{{content}}" in the documents becomes the content server's address when they are served.
Run: python3 content/liveops/make_posts.py
"""
import argparse
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = "{{content}}/liveops/images/"
START = 1704067200  # 2024-01-01
END = 2145916800    # 2038-01-01
LANGUAGE_NAMES = {"en": "English", "fr": "Français", "es-es": "Español (España)",
                  "es-419": "Español (Latinoamérica)", "ar": "العربية"}
# The codes the app asks for: Spanish is one text, offered to Spain and to Latin America.
TRANSLATION_CODES = {"en": ["en"], "fr": ["fr"], "es": ["es-es", "es-419"], "ar": ["ar"]}


def link(game, campaign):
    return (f"https://vantor.example/play/{game}?gamePromoted={game}"
            f"&amp;utm_campaign={campaign}&amp;dynamicLinkId={game}_{campaign}")


POSTS = {
    "welcome": {
        "group": "onboarding", "version": 1, "sortOrder": 10, "categories": ["News"],
        "thumbnail": "thumb_welcome.png",
        "title": "Welcome to Vantor+",
        "texts": {
            "en": ("Welcome to Vantor+",
                   "<p>Every game of the studio, one subscription.</p>"
                   "<ul><li>New titles every month</li>\n<li>No ads in any game</li>\n<li>Play offline</li></ul>"
                   "<img src=\"" + IMAGES + "welcome.png\">"
                   "<p>Read the <strong>full list</strong> of games on the hub.</p>"
                   "<a href=\"https://vantor.example/help\">Open the help pages</a>"),
            "fr": ("Bienvenue sur Vantor+",
                   "<p>Tous les jeux du studio, un seul abonnement.</p>"
                   "<ul><li>De nouveaux titres chaque mois</li>\n<li>Aucune publicité</li>\n<li>Jouez hors ligne</li></ul>"
                   "<img src=\"" + IMAGES + "welcome.png\">"
                   "<p>Découvrez la <strong>liste complète</strong> des jeux sur le hub.</p>"
                   "<a href=\"https://vantor.example/help?lang=fr\">Ouvrir l'aide</a>"),
            "es": ("Bienvenido a Vantor+",
                   "<p>Todos los juegos del estudio, una sola suscripción.</p>"
                   "<ul><li>Nuevos títulos cada mes</li>\n<li>Sin anuncios</li>\n<li>Juega sin conexión</li></ul>"
                   "<img src=\"" + IMAGES + "welcome.png\">"
                   "<p>Consulta la <strong>lista completa</strong> de juegos en el hub.</p>"
                   "<a href=\"https://vantor.example/help?lang=es\">Abrir la ayuda</a>"),
            "ar": ("مرحبًا بك في Vantor+",
                   "<p>كل ألعاب الاستوديو في اشتراك واحد.</p>"
                   "<ul><li>ألعاب جديدة كل شهر</li>\n<li>بلا إعلانات</li>\n<li>العب دون اتصال</li></ul>"
                   "<img src=\"" + IMAGES + "welcome.png\">"
                   "<p>اطّلع على <strong>القائمة الكاملة</strong> للألعاب في المركز.</p>"
                   "<a href=\"https://vantor.example/help?lang=ar\">افتح صفحات المساعدة</a>"),
        },
    },
    "skyfarm_harvest": {
        "group": "crosspromo", "version": 2, "sortOrder": 50, "categories": ["Feature"],
        "thumbnail": "thumb_skyfarm.png",
        "title": "SkyFarm harvest festival",
        "texts": {
            "en": ("The SkyFarm harvest festival",
                   "<h2>Harvest festival</h2><br><img src=\"" + IMAGES + "skyfarm_banner.png\">"
                   "<p style=\"color: rgb(40, 120, 40); text-align: center\">Double crops all week &amp; a golden tractor.</p>"
                   "<a href=\"" + link("skyfarm", "harvest") + "\">Play SkyFarm</a>"),
            "fr": ("La fête des moissons de SkyFarm",
                   "<h2>Fête des moissons</h2><br><img src=\"" + IMAGES + "skyfarm_banner.png\">"
                   "<p style=\"color: rgb(40, 120, 40); text-align: center\">Récoltes doublées toute la semaine &amp; un tracteur doré.</p>"
                   "<a href=\"" + link("skyfarm", "harvest") + "\">Jouer à SkyFarm</a>"),
            "es": ("La fiesta de la cosecha de SkyFarm",
                   "<h2>Fiesta de la cosecha</h2><br><img src=\"" + IMAGES + "skyfarm_banner.png\">"
                   "<p style=\"color: rgb(40, 120, 40); text-align: center\">Cosechas dobles toda la semana &amp; un tractor dorado.</p>"
                   "<a href=\"" + link("skyfarm", "harvest") + "\">Jugar a SkyFarm</a>"),
            "ar": ("مهرجان الحصاد في SkyFarm",
                   "<h2>مهرجان الحصاد</h2><br><img src=\"" + IMAGES + "skyfarm_banner.png\">"
                   "<p style=\"color: rgb(40, 120, 40); text-align: center\">محاصيل مضاعفة طوال الأسبوع وجرار ذهبي.</p>"
                   "<a href=\"" + link("skyfarm", "harvest") + "\">العب SkyFarm</a>"),
        },
    },
    "gemrush_event": {
        "group": "events", "version": 3, "sortOrder": 30, "categories": ["Event"],
        "thumbnail": "thumb_gemrush.png", "platforms": ["Android", "iOS"], "gameVersion": ">=1.0.0",
        "title": "GemRush crystal cup",
        "texts": {
            "en": ("The GemRush crystal cup",
                   "<h2>Crystal cup</h2><br><p>Three rounds, one trophy:</p>"
                   "<ol><li>Qualifiers on Friday</li>\n<li>Semi-finals on Saturday</li>\n<li><em>Final</em> on Sunday</li></ol>"
                   "<img src=\"" + IMAGES + "gemrush_event.png\">"
                   "<a href=\"" + link("gemrush", "crystal_cup") + "\">Join the cup</a>"),
            "fr": ("La coupe de cristal de GemRush",
                   "<h2>Coupe de cristal</h2><br><p>Trois manches, un trophée :</p>"
                   "<ol><li>Qualifications vendredi</li>\n<li>Demi-finales samedi</li>\n<li><em>Finale</em> dimanche</li></ol>"
                   "<img src=\"" + IMAGES + "gemrush_event.png\">"
                   "<a href=\"" + link("gemrush", "crystal_cup") + "\">Participer</a>"),
            "es": ("La copa de cristal de GemRush",
                   "<h2>Copa de cristal</h2><br><p>Tres rondas, un trofeo:</p>"
                   "<ol><li>Clasificación el viernes</li>\n<li>Semifinales el sábado</li>\n<li><em>Final</em> el domingo</li></ol>"
                   "<img src=\"" + IMAGES + "gemrush_event.png\">"
                   "<a href=\"" + link("gemrush", "crystal_cup") + "\">Participar</a>"),
            "ar": ("كأس الكريستال في GemRush",
                   "<h2>كأس الكريستال</h2><br><p>ثلاث جولات وكأس واحدة:</p>"
                   "<ol><li>التصفيات يوم الجمعة</li>\n<li>نصف النهائي يوم السبت</li>\n<li><em>النهائي</em> يوم الأحد</li></ol>"
                   "<img src=\"" + IMAGES + "gemrush_event.png\">"
                   "<a href=\"" + link("gemrush", "crystal_cup") + "\">شارك في الكأس</a>"),
        },
    },
    "legacyquest_return": {
        "group": "classics", "version": 1, "sortOrder": 20, "categories": ["Classic"],
        "thumbnail": "thumb_legacyquest.png",
        "countries": ["fr", "es", "mx", "eg", "us", "gb"],
        "title": "Legacy Quest is back",
        "texts": {
            "en": ("Legacy Quest is back",
                   "<h3>A classic returns</h3><br><img src=\"" + IMAGES + "legacyquest_banner.png\">"
                   "<p>The quest that started it all, <span style=\"color: #c08020\">remastered</span>.</p>"
                   "<a href=\"" + link("legacyquest", "return") + "\">Start the quest</a>"),
            "fr": ("Legacy Quest est de retour",
                   "<h3>Un classique revient</h3><br><img src=\"" + IMAGES + "legacyquest_banner.png\">"
                   "<p>La quête des débuts, <span style=\"color: #c08020\">remastérisée</span>.</p>"
                   "<a href=\"" + link("legacyquest", "return") + "\">Commencer la quête</a>"),
            "es": ("Legacy Quest ha vuelto",
                   "<h3>Vuelve un clásico</h3><br><img src=\"" + IMAGES + "legacyquest_banner.png\">"
                   "<p>La aventura que lo empezó todo, <span style=\"color: #c08020\">remasterizada</span>.</p>"
                   "<a href=\"" + link("legacyquest", "return") + "\">Empezar la aventura</a>"),
            "ar": ("عودة Legacy Quest",
                   "<h3>عودة لعبة كلاسيكية</h3><br><img src=\"" + IMAGES + "legacyquest_banner.png\">"
                   "<p>المغامرة التي بدأ بها كل شيء، <span style=\"color: #c08020\">بنسخة محسّنة</span>.</p>"
                   "<a href=\"" + link("legacyquest", "return") + "\">ابدأ المغامرة</a>"),
        },
    },
    "beachball_newplayer": {
        "group": "newplayer", "version": 1, "sortOrder": 40, "categories": ["Tips"],
        "thumbnail": "thumb_beachball.png",
        "title": "Beach Ball for new players",
        "texts": {
            "en": ("New here? Try Beach Ball",
                   "<p>A <b>two-minute</b> game to start with.</p><img src=\"" + IMAGES + "beachball_banner.png\">"
                   "<a href=\"" + link("beachball", "newplayer") + "\">Play Beach Ball</a>"),
            "fr": ("Nouveau ? Essayez Beach Ball",
                   "<p>Un jeu de <b>deux minutes</b> pour commencer.</p><img src=\"" + IMAGES + "beachball_banner.png\">"
                   "<a href=\"" + link("beachball", "newplayer") + "\">Jouer à Beach Ball</a>"),
            "es": ("¿Eres nuevo? Prueba Beach Ball",
                   "<p>Un juego de <b>dos minutos</b> para empezar.</p><img src=\"" + IMAGES + "beachball_banner.png\">"
                   "<a href=\"" + link("beachball", "newplayer") + "\">Jugar a Beach Ball</a>"),
            "ar": ("جديد هنا؟ جرّب Beach Ball",
                   "<p>لعبة <b>دقيقتين</b> للبداية.</p><img src=\"" + IMAGES + "beachball_banner.png\">"
                   "<a href=\"" + link("beachball", "newplayer") + "\">العب Beach Ball</a>"),
        },
    },
    "oldtown_veteran": {
        "group": "newplayer", "version": 1, "sortOrder": 40, "categories": ["Tips"],
        "thumbnail": "thumb_oldtown.png",
        "title": "Old Town for seasoned players",
        "texts": {
            "en": ("Ready for Old Town?",
                   "<p>You have played for a while: <i>Old Town</i> is a deeper city builder.</p>"
                   "<img src=\"" + IMAGES + "oldtown_banner.png\">"
                   "<a href=\"" + link("oldtown", "veteran") + "\">Build Old Town</a>"),
            "fr": ("Prêt pour Old Town ?",
                   "<p>Vous jouez depuis un moment : <i>Old Town</i> est un city-builder plus riche.</p>"
                   "<img src=\"" + IMAGES + "oldtown_banner.png\">"
                   "<a href=\"" + link("oldtown", "veteran") + "\">Bâtir Old Town</a>"),
            "es": ("¿Listo para Old Town?",
                   "<p>Ya llevas un tiempo jugando: <i>Old Town</i> es un constructor de ciudades más profundo.</p>"
                   "<img src=\"" + IMAGES + "oldtown_banner.png\">"
                   "<a href=\"" + link("oldtown", "veteran") + "\">Construir Old Town</a>"),
            "ar": ("هل أنت مستعد لـ Old Town؟",
                   "<p>لقد لعبت لفترة: <i>Old Town</i> لعبة بناء مدن أعمق.</p>"
                   "<img src=\"" + IMAGES + "oldtown_banner.png\">"
                   "<a href=\"" + link("oldtown", "veteran") + "\">ابنِ Old Town</a>"),
        },
    },
}


def post_document(post_id, post):
    return {
        "id": post_id, "group": post["group"], "version": post["version"], "status": "live",
        "title": post["title"], "createdOn": START, "updatedOn": START,
        "startDatetime": START, "endDatetime": END, "sortOrder": post["sortOrder"],
        "thumbnailUrl": IMAGES + post["thumbnail"], "platforms": post.get("platforms", []),
        "categories": post["categories"], "gameVersion": post.get("gameVersion", ""),
        "rating": "everyone", "isFilteredByCountries": "countries" in post,
        "filteringCountries": post.get("countries", []), "isFilteredByLanguages": False,
        "translations": [
            {"languageCode": code, "languageName": LANGUAGE_NAMES[code], "subject": subject,
             "body": body, "imageUrls": []}
            for language, (subject, body) in post["texts"].items()
            for code in TRANSLATION_CODES[language]
        ],
    }


def entry(post_id):
    post = POSTS[post_id]
    return {"group": post["group"], "version": post["version"], "status": "live",
            "filename": post_id + ".json"}


INDEX = {
    "indexVersion": 7,
    "baseUrl": "{{content}}/liveops/posts/",
    "posts": [entry("welcome"), entry("skyfarm_harvest"), entry("gemrush_event"),
              entry("legacyquest_return")],
    "posts2": [{"conditionalValues": [
        {"post": entry("beachball_newplayer"),
         "conditions": [{"type": "compare_range", "value": "played_day",
                         "constant_int": 0, "constant1_int": 3}]},
        {"post": entry("oldtown_veteran"), "conditions": []},
    ]}],
}

PAGES = "{{content}}/liveops/pages/"
PLACEMENTS = {
    "version": 3,
    "placements": [
        {"id": "hub_open",
         "conditions": [{"type": "cooldown", "cooldown_type": "global", "constant_int": 3600},
                        {"type": "compare_none", "value": "game", "constant_string": "skyfarm"}],
         "content": [{"url": PAGES + "skyfarm.html",
                      "click_url": link("skyfarm", "hub_open").replace("&amp;", "&"),
                      "type": "interstitial"}]},
        {"id": "game_page_exit",
         "conditions": [{"type": "cooldown_times_triggered", "cooldown_type": "local",
                         "constant_int": 3},
                        {"type": "compare_range", "value": "random_percentile",
                         "constant_int": 0, "constant1_int": 100}],
         "content": [{"url": PAGES + "legacyquest.html",
                      "click_url": link("legacyquest", "game_page_exit").replace("&amp;", "&"),
                      "type": "interstitial"},
                     {"url": PAGES + "beachball.html",
                      "click_url": link("beachball", "game_page_exit").replace("&amp;", "&"),
                      "type": "interstitial"}]},
    ],
}


def write(path, document):
    with open(os.path.join(HERE, path), "w", encoding="utf-8") as out:
        json.dump(document, out, ensure_ascii=False, indent=1)
        out.write("\n")


def main():
    argparse.ArgumentParser(description=__doc__.splitlines()[0]).parse_args()
    os.makedirs(os.path.join(HERE, "posts"), exist_ok=True)
    for post_id, post in POSTS.items():
        write(os.path.join("posts", post_id + ".json"), post_document(post_id, post))
    write("index.json", INDEX)
    write("placements.json", PLACEMENTS)


if __name__ == "__main__":
    main()
