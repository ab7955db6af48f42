#include "metadata/MetadataProviders.h"

// Each provider adds its line as it is built, for instance:
//   add(QStringLiteral("TheTVDB"), [] { return std::make_shared<TheTVDB>(); });
void registerBuiltInProviders(const ProviderRegistrar& add)
{
    (void)add;
}
