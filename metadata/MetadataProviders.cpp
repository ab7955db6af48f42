#include "metadata/MetadataProviders.h"

#include "metadata/TheMovieDB3.h"
#include "metadata/iTunesStore.h"

// Each provider adds its line as it is built, for instance:
//   add(QStringLiteral("TheTVDB"), [] { return std::make_shared<TheTVDB>(); });
void registerBuiltInProviders(const ProviderRegistrar& add)
{
    add(iTunesStore::kProviderName, [] { return std::make_shared<iTunesStore>(); });
    add(TheMovieDB3::kProviderName, [] { return std::make_shared<TheMovieDB3>(); });
}
