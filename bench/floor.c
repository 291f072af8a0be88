/* The floor of the search: the least a program can do to answer
 * `pkgkiln find TERM`.  It walks the two levels of a branch directory with
 * opendir/readdir (categories, then the package directories in each),
 * passes over ".", "..", hidden names and non-directories as pkgkiln does
 * (stat only for links and entries of unknown type), keeps the names that
 * contain TERM and prints them numbered, then the count.
 *
 *   floor BRANCH TERM
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

/* ".", ".." and ".x"; "..x" is an ordinary name. */
static int hidden(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || name[1] != '.' || name[2] == '\0');
}

static int is_directory(const char *dir, const struct dirent *entry)
{
    char path[8192];
    struct stat st;

    if (entry->d_type == DT_DIR)
        return 1;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return 0;
    if (snprintf(path, sizeof path, "%s/%s", dir, entry->d_name) >= (int)sizeof path)
        return 0;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int main(int argc, char **argv)
{
    char category[8192];
    unsigned long found = 0;
    struct dirent *entry;
    DIR *branch;

    if (argc != 3) {
        fprintf(stderr, "usage: floor BRANCH TERM\n");
        return 2;
    }
    branch = opendir(argv[1]);
    while (branch != NULL && (entry = readdir(branch)) != NULL) {
        struct dirent *package;
        DIR *packages;

        if (hidden(entry->d_name) || !is_directory(argv[1], entry))
            continue;
        if (snprintf(category, sizeof category, "%s/%s", argv[1], entry->d_name) >=
            (int)sizeof category)
            continue;
        packages = opendir(category);
        while (packages != NULL && (package = readdir(packages)) != NULL) {
            if (hidden(package->d_name) || strstr(package->d_name, argv[2]) == NULL ||
                !is_directory(category, package))
                continue;
            printf("%lu: %s\n", ++found, package->d_name);
        }
        if (packages != NULL)
            closedir(packages);
    }
    if (branch != NULL)
        closedir(branch);
    printf("Found %lu matches.\n", found);
    return fflush(stdout) == 0 ? 0 : 1;
}
