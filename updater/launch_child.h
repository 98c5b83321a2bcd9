#ifndef updater_launch_child_h__
#define updater_launch_child_h__

// The relaunch of the application at the end of the updater's run.

// Starts the program at the path argv[0] (no search of the command path)
// with the arguments argv[1] to argv[argc - 1], the inherited environment
// and working directory. Does not wait; a failure to start is not reported.
void LaunchChild(int argc, char** argv);

#endif  // updater_launch_child_h__
