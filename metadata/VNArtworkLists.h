// The artwork a provider offers for a result, gathered before it is set: the
// three lists of KRMetadata (thumbnail address, full-size address, provider
// name), kept in step so that one index names one image.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "framework/model/KRMetadata.h"

struct VNArtworkLists {
    QList<QUrl> thumbs;
    QList<QUrl> fullsize;
    QStringList providers;

    void append(const QUrl& thumb, const QUrl& full, const QString& provider)
    {
        thumbs.append(thumb);
        fullsize.append(full);
        providers.append(provider);
    }

    // Another result's lists (the store's image of the same title), when
    // they are in step; lists out of step are left out whole.
    void appendListsOf(const KRMetadata& metadata)
    {
        const QList<QUrl> otherThumbs = metadata.artworkThumbURLs();
        const QList<QUrl> otherFullsize = metadata.artworkFullsizeURLs();
        const QStringList otherProviders = metadata.artworkProviderNames();
        if (otherThumbs.size() != otherFullsize.size() || otherThumbs.size() != otherProviders.size())
            return;
        thumbs += otherThumbs;
        fullsize += otherFullsize;
        providers += otherProviders;
    }

    // Replaces the result's lists with these.
    void setOn(KRMetadata& metadata) const
    {
        metadata.setArtworkThumbURLs(thumbs);
        metadata.setArtworkFullsizeURLs(fullsize);
        metadata.setArtworkProviderNames(providers);
    }
};
