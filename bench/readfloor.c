/* The floor of the requirements benchmark: the least any program does to
 * give the answers of deps and outdated.
 *
 *   readfloor read LIST            reads every file LIST names (one path a
 *                                  line) whole, and nothing else
 *   readfloor stat BRANCH NAMES    finds each package of NAMES (one a line)
 *                                  by a stat of NAME in each category (the
 *                                  categories listed and opened once)
 *   readfloor index BRANCH         lists every category of BRANCH once,
 *                                  the other way to find names
 *
 * Prints the number of bytes read or names found on standard output.
 */
#define _GNU_SOURCE /* O_PATH */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_CATEGORIES 256

static char categories[MAX_CATEGORIES][256];
static int ncategories;
static int category_fds[MAX_CATEGORIES];

static void die(const char *what)
{
    perror(what);
    exit(1);
}

static FILE *open_list(const char *path)
{
    FILE *list = fopen(path, "r");

    if (list == NULL)
        die(path);
    return list;
}

static long long read_all(const char *path)
{
    char block[65536];
    long long total = 0;
    ssize_t n;
    int fd = open(path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        die(path);
    while ((n = read(fd, block, sizeof block)) > 0)
        total += n;
    if (n < 0)
        die(path);
    close(fd);
    return total;
}

static void list_categories(const char *branch)
{
    DIR *dir = opendir(branch);
    struct dirent *entry;

    if (dir == NULL)
        die(branch);
    while ((entry = readdir(dir)) != NULL && ncategories < MAX_CATEGORIES) {
        if (entry->d_name[0] == '.' || entry->d_type != DT_DIR)
            continue;
        strcpy(categories[ncategories++], entry->d_name);
    }
    closedir(dir);
}

static long index_branch(const char *branch)
{
    char path[8192];
    long names = 0;

    list_categories(branch);
    for (int c = 0; c < ncategories; c++) {
        DIR *dir;
        struct dirent *entry;

        snprintf(path, sizeof path, "%s/%s", branch, categories[c]);
        if ((dir = opendir(path)) == NULL)
            die(path);
        while ((entry = readdir(dir)) != NULL)
            names += entry->d_name[0] != '.' && entry->d_type == DT_DIR;
        closedir(dir);
    }
    return names;
}

int main(int argc, char **argv)
{
    char line[4096], path[8192];
    long long total = 0;
    FILE *list;

    if (argc == 3 && strcmp(argv[1], "read") == 0) {
        list = open_list(argv[2]);
        while (fgets(line, sizeof line, list) != NULL) {
            line[strcspn(line, "\n")] = '\0';
            total += read_all(line);
        }
        fclose(list);
    } else if (argc == 4 && strcmp(argv[1], "stat") == 0) {
        list_categories(argv[2]);
        for (int c = 0; c < ncategories; c++) {
            snprintf(path, sizeof path, "%s/%s", argv[2], categories[c]);
            if ((category_fds[c] = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0)
                die(path);
        }
        list = open_list(argv[3]);
        while (fgets(line, sizeof line, list) != NULL) {
            struct stat st;

            line[strcspn(line, "\n")] = '\0';
            for (int c = 0; c < ncategories; c++) {
                if (fstatat(category_fds[c], line, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                    total++;
                    break;
                }
            }
        }
        fclose(list);
    } else if (argc == 3 && strcmp(argv[1], "index") == 0) {
        total = index_branch(argv[2]);
    } else {
        fprintf(stderr, "usage: readfloor read LIST | stat BRANCH NAMES | index BRANCH\n");
        return 2;
    }
    printf("%lld\n", total);
    return 0;
}
