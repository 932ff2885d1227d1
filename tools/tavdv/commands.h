// The tavdv commands. Each takes the arguments after the command name and returns the exit
// code.
#ifndef TAVDV_TOOLS_TAVDV_COMMANDS_H_
#define TAVDV_TOOLS_TAVDV_COMMANDS_H_

namespace tavdv {

int RunInfo(int argc, char** argv, int first);
int RunFrame(int argc, char** argv, int first);
int RunAudio(int argc, char** argv, int first);
int RunScenes(int argc, char** argv, int first);
int RunRecordings(int argc, char** argv, int first);
int RunSplit(int argc, char** argv, int first);
int RunCheck(int argc, char** argv, int first);
int RunMerge(int argc, char** argv, int first);
int RunSubtitles(int argc, char** argv, int first);
int RunReport(int argc, char** argv, int first);
int RunCatalog(int argc, char** argv, int first);
int RunRewrap(int argc, char** argv, int first);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_COMMANDS_H_
