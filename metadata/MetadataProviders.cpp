#include "metadata/MetadataProviders.h"

#include "metadata/Tolvane.h"

void registerBuiltInProviders(const ProviderRegistrar& add)
{
    add(QStringLiteral("Tolvane"), [] { return std::make_shared<Tolvane>(); });
}
