#!/usr/bin/env python3
"""Fills the Russian translations of vantrel_ru.ts from the table below.

lupdate (the vantrel_app_lupdate target) adds the new texts of the code
to the .ts file; this script gives each text its Russian and reports the
texts it has no Russian for. Run it after lupdate:
    python3 app/translations/tools/fill_ru.py app/translations/vantrel_ru.ts
"""
import sys
import xml.etree.ElementTree as ET

RUSSIAN = {
    # Application commands and alerts.
    "&Open…": "&Открыть…",
    "&Quit": "&Выход",
    "&Batch Queue": "&Очередь заданий",
    "&Preferences…": "&Настройки…",
    "Vantrel &Help": "&Справка Vantrel",
    "&Donate…": "&Поддержать проект…",
    "Vantrel": "Vantrel",
    "Support Vantrel": "Поддержите Vantrel",
    " A lot of time and effort have gone into development, coding, and refinement. If you enjoy using it, please consider showing your appreciation with a donation.":
        " На разработку, программирование и доводку ушло много времени и сил. Если программа вам нравится, поддержите её пожертвованием.",
    "Donate": "Поддержать",
    "Nope": "Нет",
    "Don't ask me about this ever again.": "Больше никогда не спрашивать.",
    "Are you sure you want to quit Vantrel?": "Вы действительно хотите выйти из Vantrel?",
    "Your current queue will be lost. Do you want to quit anyway?":
        "Текущая очередь будет потеряна. Всё равно выйти?",
    "Quit": "Выйти",
    "Don't Quit": "Не выходить",
    # Documents.
    "Untitled": "Без названия",
    "The document \"%1\" could not be opened.": "Не удалось открыть документ «%1».",
    "Vantrel cannot open files of this kind.": "Vantrel не умеет открывать такие файлы.",
    "Open": "Открыть",
    "Movies (%1)": "Фильмы (%1)",
    "MPEG-4 video (.m4v)": "Видео MPEG-4 (.m4v)",
    "MPEG-4 (.mp4)": "MPEG-4 (.mp4)",
    "MPEG-4 audio (.m4a)": "Аудио MPEG-4 (.m4a)",
    "%1 files (*.%2)": "Файлы %1 (*.%2)",
    "Saving": "Сохранение",
    "Cancel": "Отмена",
    "&File": "&Файл",
    "&Close": "&Закрыть",
    "&Save": "&Сохранить",
    "Save &As…": "Сохранить &как…",
    "Save and &Optimize": "Сохранить и &оптимизировать",
    "&Revert to Saved": "&Вернуть сохранённое",
    "&Export…": "&Экспорт…",
    "Send to &Queue": "Отправить в &очередь",
    "Open in &Player": "Открыть в &проигрывателе",
    "&Edit": "&Правка",
    "&Undo": "&Отменить",
    "&Redo": "&Повторить",
    "Cu&t": "&Вырезать",
    "&Copy": "&Копировать",
    "&Paste": "Вст&авить",
    "&Delete": "&Удалить",
    "&Tracks": "&Дорожки",
    "&Add Tracks…": "&Добавить дорожки…",
    "&Delete Track": "&Удалить дорожку",
    "Track &Offset…": "&Смещение дорожки…",
    "iTunes-Friendly Track &Groups": "&Группы дорожек для iTunes",
    "&Chapters Every": "&Главы каждые",
    "%n minute(s)": ["%n минуту", "%n минуты", "%n минут"],
    "&Import Metadata…": "&Импорт метаданных…",
    "&Search Metadata…": "&Поиск метаданных…",
    "&Window": "&Окно",
    "&Help": "&Справка",
    "Toolbar": "Панель инструментов",
    "Add": "Добавить",
    "Delete": "Удалить",
    "Search": "Поиск",
    "To Queue": "В очередь",
    "The operation could not be completed.": "Не удалось выполнить операцию.",
    "Format:": "Формат:",
    "64-bit chunk offsets": "64-битные смещения блоков",
    "64-bit times": "64-битное время",
    "Do you want to revert to the most recently saved version of the document?":
        "Вернуть последнюю сохранённую версию документа?",
    "Your current changes will be lost.": "Текущие изменения будут потеряны.",
    "Revert": "Вернуть",
    "File Could Not Be Saved": "Не удалось сохранить файл",
    "There was a problem creating the file \"%1\".": "При создании файла «%1» возникла ошибка.",
    "OK": "OK",
    "Add Tracks": "Добавить дорожки",
    "Supported files (%1)": "Поддерживаемые файлы (%1)",
    "Import Metadata": "Импорт метаданных",
    "Metadata files (*.mp4 *.m4v *.m4a *.xml *.nfo)": "Файлы метаданных (*.mp4 *.m4v *.m4a *.xml *.nfo)",
    "Track Offset": "Смещение дорожки",
    "Start offset (milliseconds):": "Смещение начала (миллисекунды):",
    "Set": "Задать",
    "Do you want to save the changes made to the document \"%1\"?": "Сохранить изменения в документе «%1»?",
    "Your changes will be lost if you don't save them.": "Если не сохранить изменения, они будут потеряны.",
    "Save": "Сохранить",
    "Don't Save": "Не сохранять",
    "Drop a movie here to edit it or to make an MP4 file from it,\nor choose File > Open.":
        "Перетащите сюда фильм, чтобы править его или сделать из него файл MP4,\nили выберите «Файл > Открыть».",
    # The track table.
    "On": "Вкл.",
    "ID": "ID",
    "Name": "Название",
    "Format": "Формат",
    "Duration": "Длительность",
    "Language": "Язык",
    # The import sheet.
    "Action": "Действие",
    "Import Tracks": "Импорт дорожек",
    "Import metadata": "Импортировать метаданные",
    # The track panes.
    "Time": "Время",
    "Title": "Название",
    "Chapter Title": "Название главы",
    "Chapter Time": "Время главы",
    "Add Chapter": "Добавление главы",
    "Remove Chapter": "Удаление главы",
    "Add a chapter": "Добавить главу",
    "Remove the chapter": "Удалить главу",
    "None": "Нет",
    "Some": "Некоторые",
    "All": "Все",
    "Track Size": "Размер дорожки",
    "Pixel Aspect": "Пропорции пикселя",
    "Alternate Group": "Альтернативная группа",
    "Profile and Level": "Профиль и уровень",
    "Forced Subtitles": "Принудительные субтитры",
    "Forced Track": "Дорожка принудительных субтитров",
    "Volume": "Громкость",
    "Fallback Track": "Запасная дорожка",
    "Follows Track": "Связь с субтитрами",
    "Keep aspect ratio": "Сохранять пропорции",
    "Profile:": "Профиль:",
    "Changes only the profile and level the file announces, not the video itself.":
        "Меняются только профиль и уровень, объявленные в файле, а не само видео.",
    "Forced subtitles:": "Принудительные субтитры:",
    "Forced track:": "Принудительная дорожка:",
    "Sample size:": "Размер кадра:",
    "Track size:": "Размер дорожки:",
    "Pixel aspect:": "Пропорции пикселя:",
    "Offset:": "Смещение:",
    "Alternate group:": "Альтернативная группа:",
    "Volume:": "Громкость:",
    "Fallback:": "Запасная:",
    "Follows:": "Следует за:",
    # The batch queue.
    "Status": "Состояние",
    "Options": "Параметры",
    "Source Folder": "Папка источника",
    "Other…": "Другая…",
    "No Folder": "Нет папки",
    "Add Files…": "Добавить файлы…",
    "Destination:": "Куда:",
    "Optimize": "Оптимизировать",
    "Search metadata": "Искать метаданные",
    "Organize groups": "Упорядочить группы",
    "Start automatically": "Запускать сразу",
    "Remove &Completed Items": "Убрать &выполненные",
    "Start": "Пуск",
    "Stop": "Стоп",
    "Batch Queue": "Очередь заданий",
    "Batch Queue (%1)": "Очередь заданий (%1)",
    "Edit": "Править",
    "Show in Folder": "Показать в папке",
    # The preferences.
    "Главные": "Главные",
    "Наборы": "Наборы",
    "Расширенные": "Расширенные",
    "Tolvane": "Tolvane",
    "Convert AC-3 to AAC": "Преобразовывать AC-3 в AAC",
    "Keep the AC-3 track": "Оставлять дорожку AC-3",
    "Audio conversion:": "Преобразование звука:",
    "AAC bit rate:": "Битрейт AAC:",
    "%1 kbit/s per channel": "%1 кбит/с на канал",
    "Convert VobSub subtitles to text": "Преобразовывать субтитры VobSub в текст",
    "Organize alternate groups": "Упорядочивать альтернативные группы",
    "Add chapter preview pictures": "Добавлять кадры к главам",
    "Ratings:": "Рейтинги:",
    "Remove": "Удалить",
    "Optimize the files of the queue": "Оптимизировать файлы очереди",
    "The film site answers requests that carry your key.": "Сайт о кино отвечает на запросы с вашим ключом.",
    "API key:": "Ключ API:",
    "Clear Recent Searches": "Забыть недавние поиски",
    "Delete Cached Metadata": "Удалить загруженные метаданные",
    # Metadata editor, metadata search and artwork selector.
    "Select Artwork": "Выбор обложки",
    "Load More": "Загрузить ещё",
    "Add None": "Не добавлять",
    "Search Metadata": "Поиск метаданных",
    "Provider:": "Источник:",
    "Language:": "Язык:",
    "Series:": "Сериал:",
    "Season:": "Сезон:",
    "Episode:": "Эпизод:",
    "Searching %1 needs an API key of your own, and none is set. Add the line %2=<your key> to the [General] section of the settings file %3.":
        "Для поиска в %1 нужен ваш собственный ключ API, а он не задан. Добавьте строку %2=<ваш ключ> в раздел [General] файла настроек %3.",
    "Value": "Значение",
    "Media Kind:": "Тип медиа:",
    "Content Rating:": "Возрастной рейтинг:",
    "HD Video:": "HD-видео:",
    "Save Set": "Сохранить набор",
    "Set name:": "Имя набора:",
    "Add Tag": "Добавить тег",
    "Sets": "Наборы",
    "Gapless": "Без пауз",
    "Podcast": "Подкаст",
    "Add…": "Добавить…",
    "Add Artwork": "Добавить обложку",
    "Home Video": "Домашнее видео",
    "Music": "Музыка",
    "Audiobook": "Аудиокнига",
    "Music Video": "Музыкальный клип",
    "Movie": "Фильм",
    "TV Show": "Телешоу",
    "Booklet": "Буклет",
    "Ringtone": "Рингтон",
    "iTunes U": "iTunes U",
    "Clean": "Без ненормативной лексики",
    "Explicit": "С ненормативной лексикой",
    "No": "Нет",
    "720p": "720p",
    "1080p": "1080p",
}


def main(path):
    tree = ET.parse(path)
    missing = []
    for message in tree.iter("message"):
        source = message.findtext("source")
        translation = message.find("translation")
        if translation is None:
            translation = ET.SubElement(message, "translation")
        russian = RUSSIAN.get(source)
        if russian is None:
            missing.append(source)
            continue
        translation.attrib.pop("type", None)
        if isinstance(russian, list):
            for child in list(translation):
                translation.remove(child)
            translation.text = None
            for form in russian:
                ET.SubElement(translation, "numerusform").text = form
        else:
            translation.text = russian
    ET.indent(tree, space="    ")
    with open(path, "wb") as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(out, encoding="utf-8")
        out.write(b"\n")
    for source in missing:
        print("no Russian for:", repr(source))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
