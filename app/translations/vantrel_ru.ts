<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
    <context>
        <name>VNAppDelegate</name>
        <message>
            <source>&amp;Open…</source>
            <translation>&amp;Открыть…</translation>
        </message>
        <message>
            <source>&amp;Quit</source>
            <translation>&amp;Выход</translation>
        </message>
        <message>
            <source>&amp;Batch Queue</source>
            <translation>&amp;Очередь заданий</translation>
        </message>
        <message>
            <source>&amp;Preferences…</source>
            <translation>&amp;Настройки…</translation>
        </message>
        <message>
            <source>Vantrel &amp;Help</source>
            <translation>&amp;Справка Vantrel</translation>
        </message>
        <message>
            <source>&amp;Donate…</source>
            <translation>&amp;Поддержать проект…</translation>
        </message>
        <message>
            <source>Vantrel</source>
            <translation>Vantrel</translation>
        </message>
        <message>
            <source>Support Vantrel</source>
            <translation>Поддержите Vantrel</translation>
        </message>
        <message>
            <source> A lot of time and effort have gone into development, coding, and refinement. If you enjoy using it, please consider showing your appreciation with a donation.</source>
            <translation> На разработку, программирование и доводку ушло много времени и сил. Если программа вам нравится, поддержите её пожертвованием.</translation>
        </message>
        <message>
            <source>Donate</source>
            <translation>Поддержать</translation>
        </message>
        <message>
            <source>Nope</source>
            <translation>Нет</translation>
        </message>
        <message>
            <source>Don't ask me about this ever again.</source>
            <translation>Больше никогда не спрашивать.</translation>
        </message>
        <message>
            <source>Are you sure you want to quit Vantrel?</source>
            <translation>Вы действительно хотите выйти из Vantrel?</translation>
        </message>
        <message>
            <source>Your current queue will be lost. Do you want to quit anyway?</source>
            <translation>Текущая очередь будет потеряна. Всё равно выйти?</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Выйти</translation>
        </message>
        <message>
            <source>Don't Quit</source>
            <translation>Не выходить</translation>
        </message>
    </context>
    <context>
        <name>VNArtworkSelectorWindow</name>
        <message>
            <source>Select Artwork</source>
            <translation>Выбор обложки</translation>
        </message>
        <message>
            <source>Load More</source>
            <translation>Загрузить ещё</translation>
        </message>
        <message>
            <source>Add None</source>
            <translation>Не добавлять</translation>
        </message>
        <message>
            <source>Add</source>
            <translation>Добавить</translation>
        </message>
    </context>
    <context>
        <name>VNChapterView</name>
        <message>
            <source>Add a chapter</source>
            <translation>Добавить главу</translation>
        </message>
        <message>
            <source>Remove the chapter</source>
            <translation>Удалить главу</translation>
        </message>
    </context>
    <context>
        <name>VNChapterViewController</name>
        <message>
            <source>Chapter Title</source>
            <translation>Название главы</translation>
        </message>
        <message>
            <source>Chapter Time</source>
            <translation>Время главы</translation>
        </message>
        <message>
            <source>Add Chapter</source>
            <translation>Добавление главы</translation>
        </message>
        <message>
            <source>Remove Chapter</source>
            <translation>Удаление главы</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>Время</translation>
        </message>
        <message>
            <source>Title</source>
            <translation>Название</translation>
        </message>
    </context>
    <context>
        <name>VNDocument</name>
        <message>
            <source>Untitled</source>
            <translation>Без названия</translation>
        </message>
    </context>
    <context>
        <name>VNDocumentController</name>
        <message>
            <source>Vantrel</source>
            <translation>Vantrel</translation>
        </message>
        <message>
            <source>The document "%1" could not be opened.</source>
            <translation>Не удалось открыть документ «%1».</translation>
        </message>
        <message>
            <source>Vantrel cannot open files of this kind.</source>
            <translation>Vantrel не умеет открывать такие файлы.</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>Открыть</translation>
        </message>
        <message>
            <source>Movies (%1)</source>
            <translation>Фильмы (%1)</translation>
        </message>
    </context>
    <context>
        <name>VNDocumentWindow</name>
        <message>
            <source>MPEG-4 video (.m4v)</source>
            <translation>Видео MPEG-4 (.m4v)</translation>
        </message>
        <message>
            <source>MPEG-4 (.mp4)</source>
            <translation>MPEG-4 (.mp4)</translation>
        </message>
        <message>
            <source>MPEG-4 audio (.m4a)</source>
            <translation>Аудио MPEG-4 (.m4a)</translation>
        </message>
        <message>
            <source>%1 files (*.%2)</source>
            <translation>Файлы %1 (*.%2)</translation>
        </message>
        <message>
            <source>Saving</source>
            <translation>Сохранение</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отмена</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>&amp;Файл</translation>
        </message>
        <message>
            <source>&amp;Close</source>
            <translation>&amp;Закрыть</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Сохранить</translation>
        </message>
        <message>
            <source>Save &amp;As…</source>
            <translation>Сохранить &amp;как…</translation>
        </message>
        <message>
            <source>Save and &amp;Optimize</source>
            <translation>Сохранить и &amp;оптимизировать</translation>
        </message>
        <message>
            <source>&amp;Revert to Saved</source>
            <translation>&amp;Вернуть сохранённое</translation>
        </message>
        <message>
            <source>&amp;Export…</source>
            <translation>&amp;Экспорт…</translation>
        </message>
        <message>
            <source>Send to &amp;Queue</source>
            <translation>Отправить в &amp;очередь</translation>
        </message>
        <message>
            <source>Open in &amp;Player</source>
            <translation>Открыть в &amp;проигрывателе</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>&amp;Правка</translation>
        </message>
        <message>
            <source>&amp;Undo</source>
            <translation>&amp;Отменить</translation>
        </message>
        <message>
            <source>&amp;Redo</source>
            <translation>&amp;Повторить</translation>
        </message>
        <message>
            <source>Cu&amp;t</source>
            <translation>&amp;Вырезать</translation>
        </message>
        <message>
            <source>&amp;Copy</source>
            <translation>&amp;Копировать</translation>
        </message>
        <message>
            <source>&amp;Paste</source>
            <translation>Вст&amp;авить</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Удалить</translation>
        </message>
        <message>
            <source>&amp;Tracks</source>
            <translation>&amp;Дорожки</translation>
        </message>
        <message>
            <source>&amp;Add Tracks…</source>
            <translation>&amp;Добавить дорожки…</translation>
        </message>
        <message>
            <source>&amp;Delete Track</source>
            <translation>&amp;Удалить дорожку</translation>
        </message>
        <message>
            <source>Track &amp;Offset…</source>
            <translation>&amp;Смещение дорожки…</translation>
        </message>
        <message>
            <source>iTunes-Friendly Track &amp;Groups</source>
            <translation>&amp;Группы дорожек для iTunes</translation>
        </message>
        <message>
            <source>&amp;Chapters Every</source>
            <translation>&amp;Главы каждые</translation>
        </message>
        <message numerus="yes">
            <source>%n minute(s)</source>
            <translation>
                <numerusform>%n минуту</numerusform>
                <numerusform>%n минуты</numerusform>
                <numerusform>%n минут</numerusform>
            </translation>
        </message>
        <message>
            <source>&amp;Import Metadata…</source>
            <translation>&amp;Импорт метаданных…</translation>
        </message>
        <message>
            <source>&amp;Search Metadata…</source>
            <translation>&amp;Поиск метаданных…</translation>
        </message>
        <message>
            <source>&amp;Window</source>
            <translation>&amp;Окно</translation>
        </message>
        <message>
            <source>&amp;Help</source>
            <translation>&amp;Справка</translation>
        </message>
        <message>
            <source>Toolbar</source>
            <translation>Панель инструментов</translation>
        </message>
        <message>
            <source>Add</source>
            <translation>Добавить</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Удалить</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>Поиск</translation>
        </message>
        <message>
            <source>To Queue</source>
            <translation>В очередь</translation>
        </message>
        <message>
            <source>The operation could not be completed.</source>
            <translation>Не удалось выполнить операцию.</translation>
        </message>
        <message>
            <source>Format:</source>
            <translation>Формат:</translation>
        </message>
        <message>
            <source>64-bit chunk offsets</source>
            <translation>64-битные смещения блоков</translation>
        </message>
        <message>
            <source>64-bit times</source>
            <translation>64-битное время</translation>
        </message>
        <message>
            <source>Do you want to revert to the most recently saved version of the document?</source>
            <translation>Вернуть последнюю сохранённую версию документа?</translation>
        </message>
        <message>
            <source>Your current changes will be lost.</source>
            <translation>Текущие изменения будут потеряны.</translation>
        </message>
        <message>
            <source>Revert</source>
            <translation>Вернуть</translation>
        </message>
        <message>
            <source>File Could Not Be Saved</source>
            <translation>Не удалось сохранить файл</translation>
        </message>
        <message>
            <source>There was a problem creating the file "%1".</source>
            <translation>При создании файла «%1» возникла ошибка.</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Add Tracks</source>
            <translation>Добавить дорожки</translation>
        </message>
        <message>
            <source>Supported files (%1)</source>
            <translation>Поддерживаемые файлы (%1)</translation>
        </message>
        <message>
            <source>Import Metadata</source>
            <translation>Импорт метаданных</translation>
        </message>
        <message>
            <source>Metadata files (*.mp4 *.m4v *.m4a *.xml *.nfo)</source>
            <translation>Файлы метаданных (*.mp4 *.m4v *.m4a *.xml *.nfo)</translation>
        </message>
        <message>
            <source>Track Offset</source>
            <translation>Смещение дорожки</translation>
        </message>
        <message>
            <source>Start offset (milliseconds):</source>
            <translation>Смещение начала (миллисекунды):</translation>
        </message>
        <message>
            <source>Set</source>
            <translation>Задать</translation>
        </message>
        <message>
            <source>Do you want to save the changes made to the document "%1"?</source>
            <translation>Сохранить изменения в документе «%1»?</translation>
        </message>
        <message>
            <source>Your changes will be lost if you don't save them.</source>
            <translation>Если не сохранить изменения, они будут потеряны.</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Сохранить</translation>
        </message>
        <message>
            <source>Don't Save</source>
            <translation>Не сохранять</translation>
        </message>
    </context>
    <context>
        <name>VNFileImport</name>
        <message>
            <source>ID</source>
            <translation>ID</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Название</translation>
        </message>
        <message>
            <source>Format</source>
            <translation>Формат</translation>
        </message>
        <message>
            <source>Duration</source>
            <translation>Длительность</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Язык</translation>
        </message>
        <message>
            <source>Action</source>
            <translation>Действие</translation>
        </message>
    </context>
    <context>
        <name>VNFileImportSheet</name>
        <message>
            <source>Import Tracks</source>
            <translation>Импорт дорожек</translation>
        </message>
        <message>
            <source>Import metadata</source>
            <translation>Импортировать метаданные</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отмена</translation>
        </message>
        <message>
            <source>Add</source>
            <translation>Добавить</translation>
        </message>
    </context>
    <context>
        <name>VNMetadataSearchController</name>
        <message>
            <source>Searching %1 needs an API key of your own, and none is set. Add the line %2=&lt;your key&gt; to the [General] section of the settings file %3.</source>
            <translation>Для поиска в %1 нужен ваш собственный ключ API, а он не задан. Добавьте строку %2=&lt;ваш ключ&gt; в раздел [General] файла настроек %3.</translation>
        </message>
    </context>
    <context>
        <name>VNMetadataSearchWindow</name>
        <message>
            <source>Search Metadata</source>
            <translation>Поиск метаданных</translation>
        </message>
        <message>
            <source>Provider:</source>
            <translation>Источник:</translation>
        </message>
        <message>
            <source>Language:</source>
            <translation>Язык:</translation>
        </message>
        <message>
            <source>Series:</source>
            <translation>Сериал:</translation>
        </message>
        <message>
            <source>Season:</source>
            <translation>Сезон:</translation>
        </message>
        <message>
            <source>Episode:</source>
            <translation>Эпизод:</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>Поиск</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отмена</translation>
        </message>
        <message>
            <source>Add</source>
            <translation>Добавить</translation>
        </message>
    </context>
    <context>
        <name>VNMetadataTagsModel</name>
        <message>
            <source>Name</source>
            <translation>Название</translation>
        </message>
        <message>
            <source>Value</source>
            <translation>Значение</translation>
        </message>
    </context>
    <context>
        <name>VNMovieView</name>
        <message>
            <source>Media Kind:</source>
            <translation>Тип медиа:</translation>
        </message>
        <message>
            <source>Content Rating:</source>
            <translation>Возрастной рейтинг:</translation>
        </message>
        <message>
            <source>HD Video:</source>
            <translation>HD-видео:</translation>
        </message>
        <message>
            <source>Save Set</source>
            <translation>Сохранить набор</translation>
        </message>
        <message>
            <source>Set name:</source>
            <translation>Имя набора:</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Сохранить</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отмена</translation>
        </message>
        <message>
            <source>Add Tag</source>
            <translation>Добавить тег</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>Удалить</translation>
        </message>
        <message>
            <source>Sets</source>
            <translation>Наборы</translation>
        </message>
        <message>
            <source>Gapless</source>
            <translation>Без пауз</translation>
        </message>
        <message>
            <source>Podcast</source>
            <translation>Подкаст</translation>
        </message>
        <message>
            <source>Add…</source>
            <translation>Добавить…</translation>
        </message>
        <message>
            <source>Add Artwork</source>
            <translation>Добавить обложку</translation>
        </message>
    </context>
    <context>
        <name>VNMovieViewController</name>
        <message>
            <source>Home Video</source>
            <translation>Домашнее видео</translation>
        </message>
        <message>
            <source>Music</source>
            <translation>Музыка</translation>
        </message>
        <message>
            <source>Audiobook</source>
            <translation>Аудиокнига</translation>
        </message>
        <message>
            <source>Music Video</source>
            <translation>Музыкальный клип</translation>
        </message>
        <message>
            <source>Movie</source>
            <translation>Фильм</translation>
        </message>
        <message>
            <source>TV Show</source>
            <translation>Телешоу</translation>
        </message>
        <message>
            <source>Booklet</source>
            <translation>Буклет</translation>
        </message>
        <message>
            <source>Ringtone</source>
            <translation>Рингтон</translation>
        </message>
        <message>
            <source>Podcast</source>
            <translation>Подкаст</translation>
        </message>
        <message>
            <source>iTunes U</source>
            <translation>iTunes U</translation>
        </message>
        <message>
            <source>None</source>
            <translation>Нет</translation>
        </message>
        <message>
            <source>Clean</source>
            <translation>Без ненормативной лексики</translation>
        </message>
        <message>
            <source>Explicit</source>
            <translation>С ненормативной лексикой</translation>
        </message>
        <message>
            <source>No</source>
            <translation>Нет</translation>
        </message>
        <message>
            <source>720p</source>
            <translation>720p</translation>
        </message>
        <message>
            <source>1080p</source>
            <translation>1080p</translation>
        </message>
    </context>
    <context>
        <name>VNPrefsController</name>
        <message>
            <source>Главные</source>
            <translation>Главные</translation>
        </message>
        <message>
            <source>Наборы</source>
            <translation>Наборы</translation>
        </message>
        <message>
            <source>Расширенные</source>
            <translation>Расширенные</translation>
        </message>
        <message>
            <source>Tolvane</source>
            <translation>Tolvane</translation>
        </message>
    </context>
    <context>
        <name>VNPrefsWindow</name>
        <message>
            <source>Clear Recent Searches</source>
            <translation>Забыть недавние поиски</translation>
        </message>
        <message>
            <source>Delete Cached Metadata</source>
            <translation>Удалить загруженные метаданные</translation>
        </message>
        <message>
            <source>Convert AC-3 to AAC</source>
            <translation>Преобразовывать AC-3 в AAC</translation>
        </message>
        <message>
            <source>Keep the AC-3 track</source>
            <translation>Оставлять дорожку AC-3</translation>
        </message>
        <message>
            <source>%1 kbit/s per channel</source>
            <translation>%1 кбит/с на канал</translation>
        </message>
        <message>
            <source>Convert VobSub subtitles to text</source>
            <translation>Преобразовывать субтитры VobSub в текст</translation>
        </message>
        <message>
            <source>Organize alternate groups</source>
            <translation>Упорядочивать альтернативные группы</translation>
        </message>
        <message>
            <source>Add chapter preview pictures</source>
            <translation>Добавлять кадры к главам</translation>
        </message>
        <message>
            <source>Audio conversion:</source>
            <translation>Преобразование звука:</translation>
        </message>
        <message>
            <source>AAC bit rate:</source>
            <translation>Битрейт AAC:</translation>
        </message>
        <message>
            <source>Ratings:</source>
            <translation>Рейтинги:</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>Удалить</translation>
        </message>
        <message>
            <source>64-bit chunk offsets</source>
            <translation>64-битные смещения блоков</translation>
        </message>
        <message>
            <source>Optimize the files of the queue</source>
            <translation>Оптимизировать файлы очереди</translation>
        </message>
        <message>
            <source>The film site answers requests that carry your key.</source>
            <translation>Сайт о кино отвечает на запросы с вашим ключом.</translation>
        </message>
        <message>
            <source>API key:</source>
            <translation>Ключ API:</translation>
        </message>
    </context>
    <context>
        <name>VNQueueList</name>
        <message>
            <source>Name</source>
            <translation>Название</translation>
        </message>
        <message>
            <source>Status</source>
            <translation>Состояние</translation>
        </message>
    </context>
    <context>
        <name>VNQueueWindow</name>
        <message>
            <source>Options</source>
            <translation>Параметры</translation>
        </message>
        <message>
            <source>Source Folder</source>
            <translation>Папка источника</translation>
        </message>
        <message>
            <source>Other…</source>
            <translation>Другая…</translation>
        </message>
        <message>
            <source>Add Files…</source>
            <translation>Добавить файлы…</translation>
        </message>
        <message>
            <source>Destination:</source>
            <translation>Куда:</translation>
        </message>
        <message>
            <source>Optimize</source>
            <translation>Оптимизировать</translation>
        </message>
        <message>
            <source>Search metadata</source>
            <translation>Искать метаданные</translation>
        </message>
        <message>
            <source>Organize groups</source>
            <translation>Упорядочить группы</translation>
        </message>
        <message>
            <source>Start automatically</source>
            <translation>Запускать сразу</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>&amp;Правка</translation>
        </message>
        <message>
            <source>&amp;Undo</source>
            <translation>&amp;Отменить</translation>
        </message>
        <message>
            <source>&amp;Redo</source>
            <translation>&amp;Повторить</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;Удалить</translation>
        </message>
        <message>
            <source>Remove &amp;Completed Items</source>
            <translation>Убрать &amp;выполненные</translation>
        </message>
        <message>
            <source>Stop</source>
            <translation>Стоп</translation>
        </message>
        <message>
            <source>Start</source>
            <translation>Пуск</translation>
        </message>
        <message>
            <source>Batch Queue</source>
            <translation>Очередь заданий</translation>
        </message>
        <message>
            <source>Batch Queue (%1)</source>
            <translation>Очередь заданий (%1)</translation>
        </message>
        <message>
            <source>Vantrel</source>
            <translation>Vantrel</translation>
        </message>
        <message>
            <source>No Folder</source>
            <translation>Нет папки</translation>
        </message>
        <message>
            <source>Movies (%1)</source>
            <translation>Фильмы (%1)</translation>
        </message>
        <message>
            <source>Edit</source>
            <translation>Править</translation>
        </message>
        <message>
            <source>Show in Folder</source>
            <translation>Показать в папке</translation>
        </message>
    </context>
    <context>
        <name>VNSoundView</name>
        <message>
            <source>Volume:</source>
            <translation>Громкость:</translation>
        </message>
        <message>
            <source>Alternate group:</source>
            <translation>Альтернативная группа:</translation>
        </message>
        <message>
            <source>Fallback:</source>
            <translation>Запасная:</translation>
        </message>
        <message>
            <source>Follows:</source>
            <translation>Следует за:</translation>
        </message>
    </context>
    <context>
        <name>VNSoundViewController</name>
        <message>
            <source>None</source>
            <translation>Нет</translation>
        </message>
        <message>
            <source>Volume</source>
            <translation>Громкость</translation>
        </message>
        <message>
            <source>Fallback Track</source>
            <translation>Запасная дорожка</translation>
        </message>
        <message>
            <source>Follows Track</source>
            <translation>Связь с субтитрами</translation>
        </message>
        <message>
            <source>Alternate Group</source>
            <translation>Альтернативная группа</translation>
        </message>
    </context>
    <context>
        <name>VNStartWindow</name>
        <message>
            <source>Vantrel</source>
            <translation>Vantrel</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>&amp;Файл</translation>
        </message>
        <message>
            <source>&amp;Window</source>
            <translation>&amp;Окно</translation>
        </message>
        <message>
            <source>&amp;Help</source>
            <translation>&amp;Справка</translation>
        </message>
        <message>
            <source>Drop a movie here to edit it or to make an MP4 file from it,
or choose File &gt; Open.</source>
            <translation>Перетащите сюда фильм, чтобы править его или сделать из него файл MP4,
или выберите «Файл &gt; Открыть».</translation>
        </message>
    </context>
    <context>
        <name>VNTrackTableModel</name>
        <message>
            <source>On</source>
            <translation>Вкл.</translation>
        </message>
        <message>
            <source>ID</source>
            <translation>ID</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>Название</translation>
        </message>
        <message>
            <source>Format</source>
            <translation>Формат</translation>
        </message>
        <message>
            <source>Duration</source>
            <translation>Длительность</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Язык</translation>
        </message>
    </context>
    <context>
        <name>VNVideoView</name>
        <message>
            <source>Keep aspect ratio</source>
            <translation>Сохранять пропорции</translation>
        </message>
        <message>
            <source>Profile:</source>
            <translation>Профиль:</translation>
        </message>
        <message>
            <source>Changes only the profile and level the file announces, not the video itself.</source>
            <translation>Меняются только профиль и уровень, объявленные в файле, а не само видео.</translation>
        </message>
        <message>
            <source>Forced subtitles:</source>
            <translation>Принудительные субтитры:</translation>
        </message>
        <message>
            <source>Forced track:</source>
            <translation>Принудительная дорожка:</translation>
        </message>
        <message>
            <source>Sample size:</source>
            <translation>Размер кадра:</translation>
        </message>
        <message>
            <source>Track size:</source>
            <translation>Размер дорожки:</translation>
        </message>
        <message>
            <source>Pixel aspect:</source>
            <translation>Пропорции пикселя:</translation>
        </message>
        <message>
            <source>Offset:</source>
            <translation>Смещение:</translation>
        </message>
        <message>
            <source>Alternate group:</source>
            <translation>Альтернативная группа:</translation>
        </message>
    </context>
    <context>
        <name>VNVideoViewController</name>
        <message>
            <source>None</source>
            <translation>Нет</translation>
        </message>
        <message>
            <source>Some</source>
            <translation>Некоторые</translation>
        </message>
        <message>
            <source>All</source>
            <translation>Все</translation>
        </message>
        <message>
            <source>Track Size</source>
            <translation>Размер дорожки</translation>
        </message>
        <message>
            <source>Track Offset</source>
            <translation>Смещение дорожки</translation>
        </message>
        <message>
            <source>Pixel Aspect</source>
            <translation>Пропорции пикселя</translation>
        </message>
        <message>
            <source>Alternate Group</source>
            <translation>Альтернативная группа</translation>
        </message>
        <message>
            <source>Profile and Level</source>
            <translation>Профиль и уровень</translation>
        </message>
        <message>
            <source>Forced Subtitles</source>
            <translation>Принудительные субтитры</translation>
        </message>
        <message>
            <source>Forced Track</source>
            <translation>Дорожка принудительных субтитров</translation>
        </message>
    </context>
</TS>
