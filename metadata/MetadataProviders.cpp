#include "metadata/MetadataProviders.h"

#include "metadata/TheMovieDB3.h"
#include "metadata/TheTVDB.h"
#include "metadata/Tolvane.h"
#include "metadata/iTunesStore.h"

void registerBuiltInProviders(const ProviderRegistrar& add)
{
    add(iTunesStore::kProviderName, [] { return std::make_shared<iTunesStore>(); });
    add(TheMovieDB3::kProviderName, [] { return std::make_shared<TheMovieDB3>(); });
    add(QStringLiteral("TheTVDB"), [] { return std::make_shared<TheTVDB>(); });
    add(QStringLiteral("Tolvane"), [] { return std::make_shared<Tolvane>(); });
}
