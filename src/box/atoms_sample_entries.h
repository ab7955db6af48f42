// Umbrella header of one family of box classes: includes the header of every
// class of the family (src/box/atom_<type>.h).
#pragma once

#include "src/engine/atom.h"

// Video sample entries and their configuration and picture boxes.
#include "src/box/atom_avc1.h"
#include "src/box/atom_avcc.h"
#include "src/box/atom_clap.h"
#include "src/box/atom_colr.h"
#include "src/box/atom_d263.h"
#include "src/box/atom_encv.h"
#include "src/box/atom_mp4v.h"
#include "src/box/atom_pasp.h"
#include "src/box/atom_s263.h"
#include "src/box/atom_smi.h"
#include "src/box/atom_video.h"

// Audio sample entries and their configuration boxes.
#include "src/box/atom_ac3.h"
#include "src/box/atom_alac.h"
#include "src/box/atom_amr.h"
#include "src/box/atom_dac3.h"
#include "src/box/atom_damr.h"
#include "src/box/atom_enca.h"
#include "src/box/atom_sound.h"
