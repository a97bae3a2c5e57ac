/*
 * Runs the writers one after another on the folder named by the sole argument, while MD_WriteFile
 * compares finished bytes with the disk and ends the whole run with status 1 if it cannot write.
 */
#include "tools/makedata/MakeData.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

// For Data/Engine/Font.tga this makes Data, then Data/Engine; parents must come first. The search
// starts at 1 to skip a leading slash, and mkdir failing on an existing folder is ignored.
static void MakeFolders(const std::string& path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
}

void MD_WriteFile(const std::string& dataDir, const std::string& relPath, const std::vector<unsigned char>& bytes)
{
    std::string path = dataDir + "/" + relPath;
    FILE* old = fopen(path.c_str(), "rb");
    if (old)
    {
        std::vector<unsigned char> have;
        unsigned char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), old)) > 0)
            have.insert(have.end(), buf, buf + n);
        fclose(old);
        if (have == bytes)
            return;
    }
    MakeFolders(path);
    FILE* f = fopen(path.c_str(), "wb");
    // Empty bytes pass: zero asked, zero written.
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    {
        fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
        exit(1);
    }
    fclose(f);
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: makedata DATA_FOLDER\n");
        return 2;
    }
    std::string data = argv[1];
    MD_WriteFont(data);
    MD_WriteSounds(data);
    MD_WriteMusic(data);
    MD_WriteTreeTextures(data);
    MD_WriteRider(data);
    MD_WriteRock(data);
    MD_WriteSky(data);
    MD_WriteTerrains(data);
    MD_WriteTitles(data);
    return 0;
}
