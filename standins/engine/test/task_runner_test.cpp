#include "task_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "message_pump.h"

namespace tessary_engine {
namespace {

TEST(TaskRunnerTest, TasksPostedFromAnotherThreadRunOnTheLoopThreadInOrder) {
  TaskRunner runner;
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      runner.Post([&, i] {
        order.push_back(i);
        threads.push_back(::GetCurrentThreadId());
      });
    }
  });
  poster.join();
  EXPECT_TRUE(order.empty()) << "nothing runs until the loop turns";

  ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (DWORD thread : threads) EXPECT_EQ(thread, ::GetCurrentThreadId());
}

TEST(TaskRunnerTest, AStoppedRunnerRefusesAndDropsTasks) {
  TaskRunner runner;
  int ran = 0;
  ASSERT_TRUE(runner.Post([&] { ++ran; }));
  runner.Stop();
  EXPECT_FALSE(runner.Post([&] { ++ran; }));
  PumpFor(50);
  EXPECT_EQ(ran, 0);
}

TEST(TaskRunnerTest, ATaskMayDestroyTheRunnerThatRunsIt) {
  auto runner = std::make_unique<TaskRunner>();
  int ran = 0;
  runner->Post([&] {
    ++ran;
    runner.reset();
  });
  runner->Post([&] { ++ran; });
  ASSERT_TRUE(PumpUntil([&] { return runner == nullptr; }));
  PumpFor(50);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tessary_engine
