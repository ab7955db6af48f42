/*
 * Hands a file to an embedded Python script through run() and parses the JSON it prints on
 * standard output into a Qt object.
 */
#include "support/mutagen_tags.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantrel::test {

QJsonObject mutagenTags(const std::string& path)
{
    static const char* script = R"PY(
import json, sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
f = MP4(sys.argv[1])
out = {}
for key, values in (f.tags or {}).items():
    items = []
    for v in values if isinstance(values, list) else [values]:
        if isinstance(v, MP4Cover):
            items.append({"format": int(v.imageformat), "size": len(v)})
        elif isinstance(v, MP4FreeForm):
            items.append(bytes(v).decode("utf-8", "replace"))
        elif isinstance(v, bytes):
            items.append(v.decode("utf-8", "replace"))
        elif isinstance(v, tuple):
            items.append(list(v))
        else:
            items.append(v)
    out[key] = items if isinstance(values, list) else items[0]
print(json.dumps(out))
)PY";
    // With -c as the program, sys.argv[0] is "-c" and the path lands in sys.argv[1].
    const CommandResult result = run({"/usr/bin/python3", "-c", script, path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The check above is non-fatal, so a failed script still gets here; output that is not JSON
    // parses to a null document, whose object is empty.
    return QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
}

}  // namespace vantrel::test
