// What mutagen reads from a file we wrote: the oracle for saved tags.
#pragma once

#include <QJsonObject>
#include <string>

namespace vantrel::test {

// mutagen's tags as JSON: texts and numbers as they are, pairs as arrays,
// covers as {"format": n, "size": bytes}, free-form items as their text
// under "----:mean:name". Lists stay lists.
QJsonObject mutagenTags(const std::string& path);

}  // namespace vantrel::test
