/*
 * Releases a sample's bytes when its last holder lets go; a sample that never got data is fine, as
 * free() ignores null.
 */
#include "framework/KRSampleBuffer.h"

#include <cstdlib>

KRSampleBuffer::~KRSampleBuffer()
{
    std::free(data);
}
