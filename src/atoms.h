// The box classes: one class per box type with behaviour or layout of its
// own, one header and one source per class (src/atom_<type>.h and .cpp),
// gathered here by family. Every other type is an MP4StandardAtom, which
// knows the layouts of the plain boxes and keeps the bytes of every type it
// does not know.
#pragma once

#include "src/engine/atom.h"

// The root, the plain box catalogue and the movie fragment boxes.
#include "src/atom_root.h"
#include "src/atom_standard.h"
#include "src/atom_tfhd.h"
#include "src/atom_trun.h"

// The other families of box classes.
#include "src/atoms_headers.h"
#include "src/atoms_sample_entries.h"
#include "src/atoms_text_meta.h"
