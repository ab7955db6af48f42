#!/usr/bin/perl
# Guesses from a media file's name whether it holds a TV episode or a movie.
#
#   perl -I<folder>/lib <folder>/ParseFilename.pl "<file name>"
#
# prints either four lines, "tv", the series, the season and the episode, or
# two lines, "movie" and the title; nothing when the name tells nothing.
# The name is data only: it is matched against fixed patterns and printed,
# never evaluated, opened or run. Core Perl only.
use strict;
use warnings;

use FilenameGuess ();

binmode STDOUT, ':encoding(UTF-8)';

my $name = shift @ARGV;
exit 0 unless defined $name && length $name;
# File names are UTF-8 text; a name that is not stays as its bytes.
utf8::decode($name);

my @lines = FilenameGuess::guess($name);
print "$_\n" for @lines;
exit 0;
