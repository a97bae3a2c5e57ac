/*
 * makedata: writes every binary data file of the game from code. Each writer
 * produces the same bytes on every run; files whose bytes are unchanged are
 * left untouched so the build does not redo work.
 */
#pragma once
#include <string>
#include <vector>

// pi in double precision, for the sound and music writers (C_PI is float).
const double MD_PI = 3.14159265358979323846;

// Writes bytes to dataDir/relPath (folders made as needed) unless the file already holds them.
void MD_WriteFile(const std::string& dataDir, const std::string& relPath, const std::vector<unsigned char>& bytes);

// The writers, one per kind of data; each takes the Data folder.
// Data/Engine/Font.tga and Data/Engine/Font.dat: the engine font's atlas and metrics.
void MD_WriteFont(const std::string& dataDir);
// Data/Sounds/*.wav: the sound effects, 44.1 kHz mono 16-bit PCM.
void MD_WriteSounds(const std::string& dataDir);
// Data/Music/skvrn.ogg: the looping music, 44.1 kHz stereo Ogg Vorbis.
void MD_WriteMusic(const std::string& dataDir);
// Data/Textures/Trees/PineBark.png and PineNeedles.png: the pine tree's RGBA textures.
void MD_WriteTreeTextures(const std::string& dataDir);
// Data/Models/Rider.kvam, the rider's five .anf animations and Data/Textures/Models/Rider.png.
void MD_WriteRider(const std::string& dataDir);
// Data/Textures/Sky/WinterClear.png and WinterHaze.png, Data/Textures/FX/Sun.png and SunFlare.png.
void MD_WriteSky(const std::string& dataDir);
// Data/Models/Rock.ply and Data/Textures/Models/Rock.png: a static model for placement.
void MD_WriteRock(const std::string& dataDir);
// Data/Textures/Terrain/*.png (snow, rock and their normal maps) and Data/Terrains/*.png: the heightmaps
// of the menu and the five levels, 513 x 513, row 0 the -Y edge.
void MD_WriteTerrains(const std::string& dataDir);
// Data/Textures/Title/tavek_logo.png and title.png: the studio's logo and the game's title lettering.
void MD_WriteTitles(const std::string& dataDir);
