// The box classes: one class per box type with behaviour or layout of its
// own, one header and one source per class (src/box/atom_<type>.h and .cpp),
// gathered here by family. Every other type is an MP4StandardAtom, which
// knows the layouts of the plain boxes and keeps the bytes of every type it
// does not know, or, for the plain boxes with version and flags, an
// MP4StandardFullAtom.
#pragma once

#include "src/engine/atom.h"

// The root, the plain box catalogue and the movie fragment boxes.
#include "src/box/atom_root.h"
#include "src/box/atom_standard.h"
#include "src/box/atom_tfhd.h"
#include "src/box/atom_trun.h"

// The other families of box classes.
#include "src/box/atoms_headers.h"
#include "src/box/atoms_sample_entries.h"
#include "src/box/atoms_text_meta.h"
